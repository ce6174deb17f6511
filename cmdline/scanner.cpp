// The option scanner of every program: letters in the manner of POSIX getopt
// (grouped, a value attached or the next word, "--" ending the options,
// operands collected in their order so that options may stand between and
// after them), and long options beside them.  A mistake is reported once, in
// the form of the program's style, and returned as kBad.
#include <cstdio>
#include <cstring>

#include "cmdline/options.h"

namespace cmdline {
namespace {
constexpr const char* kEndOfOptions = "--";

// The short style keeps getopt's own words, naming the first command-line word.
constexpr const char* kShortUnknown = "%s: unknown option -- %s\n";
constexpr const char* kShortMissing = "%s: option requires an argument -- %s\n";
constexpr const char* kShortUnknownLong = "%s: unrecognized option '%s'\n";
constexpr const char* kShortAmbiguous = "%s: option '%s' is ambiguous\n";
constexpr const char* kShortNoValue = "%s: option '%s' doesn't allow an argument\n";
constexpr const char* kShortMissingLong = "%s: option '%s' requires an argument\n";
constexpr const char* kShortOutOfScope = "%s: option '%s' does not belong to the command\n";

bool IsOptionWord(const char* word) { return word[0] == '-' && word[1] != '\0'; }
bool IsLongWord(const char* word) { return word[0] == '-' && word[1] == '-' && word[2] != '\0'; }
}  // namespace

bool ListHolds(const char* words, const std::string& word) {
  bool held = false;
  ForEachWord(words, [&](std::string_view each) { held = held || each == word; });
  return held;
}

Scanner::Scanner(const Program& program, int argc, char* const* argv, bool keepOrder, const char* scope, bool quiet)
    : program_(program), argc_(argc), argv_(argv), keepOrder_(keepOrder), scope_(scope), quiet_(quiet) {}

void Scanner::TakeRemainingOperands() {
  while (next_ < argc_) operands_.push_back(argv_[next_++]);
}

bool Scanner::AdvanceToOptionWord() {
  while (next_ < argc_) {
    const char* word = argv_[next_++];
    if (std::strcmp(word, kEndOfOptions) == 0) break;
    if (IsLongWord(word)) {
      long_ = word + 2;
      return true;
    }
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

int Scanner::Complain(const std::string& gnuText, const char* shortFormat, const std::string& what) {
  if (quiet_) return kBad;
  if (program_.style == Style::kGnu) {
    BadUsage(program_, gnuText);
  } else {
    std::fprintf(stderr, shortFormat, argv_[0], what.c_str());
  }
  return kBad;
}

const Option* Scanner::FindLetter(char letter) const {
  for (const Option& option : program_.options)
    if (option.letter != 0 && option.letter == letter) return &option;
  return nullptr;
}

// The option named exactly, else the only one the name begins.
const Option* Scanner::FindName(const std::string& name, bool& ambiguous) const {
  const Option* found = nullptr;
  ambiguous = false;
  for (const Option& option : program_.options) {
    if (!option.name || std::strncmp(option.name, name.c_str(), name.size()) != 0) continue;
    if (option.name == name) return &option;
    ambiguous = found != nullptr;
    found = &option;
  }
  return ambiguous ? nullptr : found;
}

// An option of another subcommand is a mistake of its own.
int Scanner::Taken(const Option& option, const std::string& given) {
  if (scope_ && option.scope && !ListHolds(option.scope, scope_))
    return Complain("this option does not belong to the command: '" + given + "'", kShortOutOfScope, given);
  return option.id;
}

int Scanner::NextLong() {
  const char* word = long_;
  long_ = nullptr;
  const char* equals = std::strchr(word, '=');
  const std::string name = equals ? std::string(word, equals) : std::string(word);
  const std::string given = "--" + name;
  bool ambiguous = false;
  const Option* option = FindName(name, ambiguous);
  if (ambiguous) return Complain("option '" + given + "' is ambiguous", kShortAmbiguous, given);
  if (!option) return Complain("unknown option '" + given + "'", kShortUnknownLong, given);
  if (!option->value) {
    if (equals) return Complain("option '" + given + "' takes no value", kShortNoValue, given);
  } else if (TakesOptionalValue(*option)) {
    value_ = equals ? equals + 1 : nullptr;
  } else if (equals) {
    value_ = equals + 1;
  } else if (next_ < argc_) {
    value_ = argv_[next_++];
  } else {
    return Complain("option '" + given + "' needs a value", kShortMissingLong, given);
  }
  return Taken(*option, given);
}

int Scanner::NextShort() {
  const char letter = *cluster_++;
  const std::string shown(1, letter);
  const Option* option = FindLetter(letter);
  if (!option) return Complain("unknown option '-" + shown + "'", kShortUnknown, shown);
  if (option->value && TakesOptionalValue(*option)) {
    value_ = *cluster_ != '\0' ? cluster_ : nullptr;
    cluster_ = nullptr;
  } else if (option->value) {
    if (*cluster_ != '\0') {
      value_ = cluster_;
    } else if (next_ < argc_) {
      value_ = argv_[next_++];
    } else {
      return Complain("option '-" + shown + "' needs a value", kShortMissing, shown);
    }
    cluster_ = nullptr;
  }
  return Taken(*option, "-" + shown);
}

int Scanner::Next() {
  value_ = nullptr;
  if ((!cluster_ || *cluster_ == '\0') && !AdvanceToOptionWord()) return kEnd;
  return long_ ? NextLong() : NextShort();
}

}  // namespace cmdline
