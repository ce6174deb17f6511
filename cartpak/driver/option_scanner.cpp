// Short options in the manner of POSIX getopt: letters may be grouped
// ("-lF"), an argument may be attached ("-DNAME=1") or be the next word
// ("-D NAME=1", taken even when it begins with "-"), and "--" ends the options.
// Words that are not options are collected as operands in their order, so
// options may stand before, between or after them; with keepOrder the first
// operand ends the options instead.
#include "option_scanner.h"

#include <cstring>

#include "base/messages.h"

namespace {
constexpr const char* kUnknownOption = "%s: unknown option -- %c\n";
constexpr const char* kMissingArgument = "%s: option requires an argument -- %c\n";
constexpr const char* kEndOfOptions = "--";
constexpr char kTakesArgument = ':';
constexpr int kEnd = -1;
constexpr int kBadOption = '?';

bool IsOptionWord(const char* word) { return word[0] == '-' && word[1] != '\0'; }
}  // namespace

OptionScanner::OptionScanner(int argc, char* const* argv, const char* optionString, bool keepOrder)
    : argc_(argc), argv_(argv), optionString_(optionString), keepOrder_(keepOrder) {}

void OptionScanner::TakeRemainingOperands() {
  while (next_ < argc_) operands_.push_back(argv_[next_++]);
}

bool OptionScanner::AdvanceToOptionWord() {
  while (next_ < argc_) {
    const char* word = argv_[next_++];
    if (std::strcmp(word, kEndOfOptions) == 0) break;
    if (IsOptionWord(word)) {
      cluster_ = word + 1;
      return true;
    }
    operands_.push_back(word);
    if (keepOrder_) break;
  }
  TakeRemainingOperands();
  return false;
}

int OptionScanner::Next() {
  argument_ = nullptr;
  if ((!cluster_ || *cluster_ == '\0') && !AdvanceToOptionWord()) return kEnd;
  const char letter = *cluster_++;
  const char* known = letter == kTakesArgument ? nullptr : std::strchr(optionString_, letter);
  if (!known) {
    message(kUnknownOption, argv_[0], letter);
    return kBadOption;
  }
  if (known[1] != kTakesArgument) return letter;
  if (*cluster_ != '\0') {
    argument_ = cluster_;
  } else if (next_ < argc_) {
    argument_ = argv_[next_++];
  } else {
    message(kMissingArgument, argv_[0], letter);
    return kBadOption;
  }
  cluster_ = nullptr;
  return letter;
}
