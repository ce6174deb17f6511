// The scanner of the ROM spec language, as the grammar and the tests see it.
//
// Every line is expanded through the define table before it is cut into
// tokens, and the first word of a statement picks the mode in which the rest
// of its line is read (strings, numbers, one kind of value word).  Stray
// characters are reported as "Syntax error" and skipped.
#pragma once

#include <cstdio>
#include <string>

// Semantic value of a token: an integer, or a newly allocated string that the
// grammar hands on to the model (which then owns it).
struct SpecValue {
  int number;
  std::string* text;
};

// Makes an open file the scanner's input: first line, LINE_START mode.
void SpecLexerStart(std::FILE* input);
// Frees the scanner's buffers once the input has been read.
void SpecLexerFinish();
// The next token (0 at the end of the input); traced with -d.
int SpecLexerNext(SpecValue* value);
// Text of the token last matched (quotes included; empty at the end).
const std::string& SpecLexerText();
int SpecLexerLine();

// The stray characters reported since the input was set: how many, and the
// line of the first one (0 when there was none).
struct SpecStrays {
  int count;
  int firstLine;
};
SpecStrays SpecLexerStrays();

// The grammar's syntax error: reported as SpecReport does, unless an unknown
// word has already explained it, with a hint when a section is still open
// where the next one (or the end) begins.
void SpecSyntaxError(const char* message);

// "Line %d: <message> around command '<text>'\n", or "Line %d: <message>\n"
// when the current text is empty or starts with a non-printable byte.
// Always returns false so a failing check can `return SpecReport(...)`.
bool SpecReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Runs the grammar over the scanner's input; false after the failing step's message.
bool SpecParse();

// Name of a token in the trace ("tSTATICFILE"); defined with the grammar.
const char* SpecTokenName(int token);

// Ends the run with status 2 after the scanner's own message.
[[noreturn]] void SpecScannerFatal(const char* message);
