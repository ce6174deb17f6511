// Where the scanner of a spec file stands, for the messages of its statements.
//
// Each parse has its own position (spec_lexer.h); the statements of the
// models that report a fault in the line being read take it as an argument.
#pragma once

#include <string>

#include "base/diagnostics.h"

struct SpecPosition {
  int line = 1;      // the line being read
  std::string text;  // text of the token matched last (quotes included; empty at the end)
};

// "Line %d: <message> around command '<text>'\n", or "Line %d: <message>\n"
// when the text is empty or starts with a non-printable byte.  Always returns
// false so a failing check can `return SpecReport(diag, at, ...)`.
bool SpecReport(Diagnostics& diag, const SpecPosition& at, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
