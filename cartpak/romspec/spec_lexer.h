// The scanner of the ROM spec language, as the grammar and the tests see it.
//
// Every line is expanded through the define table before it is cut into
// tokens, and the first word of a statement picks the mode in which the rest
// of its line is read (strings, numbers, one kind of value word).  Stray
// characters are reported as "Syntax error" and skipped.
//
// Each scanner is an object of its own (flex's reentrant form), so parses of
// different spec files can run at once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/defines.h"
#include "base/diagnostics.h"
#include "romspec/spec_position.h"

// Semantic value of a token: an integer, or a newly allocated string that the
// grammar hands on to the model (which then owns it).
struct SpecValue {
  int number;
  std::string* text;
};

// The stray characters reported since the input was set: how many, and the
// line of the first one (0 when there was none).
struct SpecStrays {
  int count;
  int firstLine;
};

// What a scanner keeps between tokens (defined with the scanner).
struct SpecLexerState;

class SpecScanner {
 public:
  // Reads an open file from its first line, in LINE_START mode, its $(NAME)
  // references expanded through `defines` (kept by reference); its messages
  // go to `diag`, and its notes of host files to diag's origins.
  SpecScanner(Diagnostics& diag, std::FILE* input, const DefineTable& defines);
  ~SpecScanner();
  SpecScanner(const SpecScanner&) = delete;
  SpecScanner& operator=(const SpecScanner&) = delete;

  // The next token (0 at the end of the input); traced with -d.  After a
  // fatal condition (a line longer than the input buffer) it has printed the
  // scanner's message, ended the run with status 2 (Diagnostics::EndRun) and
  // returns kFatalToken, which makes the grammar stop without a message of
  // its own.
  int Next(SpecValue* value);
  // The line being read and the text of the token last matched.
  const SpecPosition& Position() const;
  SpecStrays Strays() const;
  Diagnostics& Diag() const;

  // The grammar's syntax error: reported as SpecReport does, unless an unknown
  // word has already explained it, with a hint when a section is still open
  // where the next one (or the end) begins.
  void SyntaxError(const char* complaint);

  // The token Next returns after a fatal condition (set with the grammar).
  static const int kFatalToken;

 private:
  std::unique_ptr<SpecLexerState> state_;
  void* scanner_ = nullptr;  // flex's scanner, its extra data being state_
  std::FILE* input_;
  bool started_ = false;
};

struct SpecModels;
// Runs the grammar over the scanner's input into the models; false after the
// failing step's message (or the scanner's fatal one).
bool RunSpecGrammar(SpecScanner& scanner, SpecModels& models);

// Name of a token in the trace ("tSTATICFILE"); defined with the grammar.
const char* SpecTokenName(int token);
