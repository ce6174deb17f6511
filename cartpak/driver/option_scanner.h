// A short-option scanner with the behaviour of POSIX getopt and argument
// permutation, kept in an object of its own so that every run (and every test)
// starts from a clean state.
#pragma once

#include <vector>

class OptionScanner {
 public:
  // keepOrder: stop at the first operand, as POSIXLY_CORRECT asks; otherwise
  // operands may stand between and after the options.
  OptionScanner(int argc, char* const* argv, const char* optionString, bool keepOrder);

  // The next option letter; '?' after printing the message for a letter not in
  // the option string or an argument missing at the end of the line; -1 when
  // the options have ended.
  int Next();
  // The argument of the option just returned (nullptr when it takes none).
  const char* Argument() const { return argument_; }
  // The operands in command-line order; complete once Next() has returned -1.
  const std::vector<const char*>& Operands() const { return operands_; }

 private:
  bool AdvanceToOptionWord();
  void TakeRemainingOperands();

  int argc_;
  char* const* argv_;
  const char* optionString_;
  bool keepOrder_;
  int next_ = 1;                    // index of the next word to look at
  const char* cluster_ = nullptr;   // letters still to scan in the current option word
  const char* argument_ = nullptr;
  std::vector<const char*> operands_;
};
