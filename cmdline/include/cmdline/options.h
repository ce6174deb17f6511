// The command lines of the project's programs (cartpak, cartinfo, cartdeps,
// orbimconv).  Each program describes its options once, in a table of
// `Option` rows inside its `Program`; the scanner, the --help text, the
// version line and the words bash completion offers all come from that
// table, and a test holds each manual page's option list against it, so
// none of them can drift from what the program accepts.
//
// The scanner reads the options into whatever settings value the program
// fills: it hands back one option at a time (its id and value) and collects
// the operands.  Two styles:
//   kGnu    long options (--name, --name=VALUE, --name VALUE, unambiguous
//           prefixes) and short ones; a mistake is reported in the program's
//           own form ("orbimconv: unknown option '-x'", the usage line, the
//           --help hint) for status 2;
//   kShort  cartpak's POSIX getopt behaviour ("cartpak: unknown option -- x"
//           naming the first command-line word), with its long options
//           (--help, --version) beside the letters.
// Both group letters ("-lF"), take a letter's value attached or as the next
// word (whatever that word is), move operands behind the options unless the
// caller asks to keep the order (POSIXLY_CORRECT), and end the options at
// "--".
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cmdline {

// What completes an option's value when it is no list of words.
inline constexpr const char* kFileWords = "@file";
inline constexpr const char* kDirectoryWords = "@dir";

struct Option {
  int id;                       // what the scanner returns: the letter, or 256 and up
  char letter;                  // the short form, 0 for none
  const char* name;             // the long form without "--", nullptr for none
  const char* value;            // the value's name in --help, nullptr for a flag; "[=NAME]":
                                //   an optional value, given only attached (--name=VALUE)
  const char* help;             // the --help text; nullptr hides the option
  const char* words = nullptr;  // completion of the value: words apart by blanks, kFileWords or kDirectoryWords
  const char* scope = nullptr;  // the subcommands it belongs to, apart by blanks; nullptr: every one
};

enum class Style { kGnu, kShort };

struct Program {
  const char* name;                        // "cartinfo"
  const char* package;                     // --version: "name (package) version"; nullptr: "name version"
  Style style;
  std::span<const char* const> synopsis;   // the usage lines, without "Usage: "
  const char* about;                       // --help: the text between the usage and the options
  std::span<const Option> options;
  const char* epilogue;                    // --help: the text after the options
  std::span<const char* const> commands{}; // subcommands, offered by completion before anything else
};

// The project's version, the same for every program.
const char* ProjectVersion();

// --help on standard output; false when standard output could not take it.
bool PrintHelp(const Program& program);
// The version line on standard output; false as for PrintHelp.
bool PrintVersion(const Program& program);

// The exit status of bad usage in the GNU style.
inline constexpr int kBadUsageStatus = 2;
// "PROGRAM: <message>", the first usage line and the --help hint on standard
// error; returns kBadUsageStatus.
int BadUsage(const Program& program, const std::string& message);

// The hidden option that bash completion asks for its words:
//   PROGRAM --completion-words            every option form (and the subcommands)
//   PROGRAM --completion-words=COMMAND    the options of one subcommand
//   PROGRAM --completion-words=OPTION     the words of an option's value:
//                                         the list, "@file", "@dir", "@text"
//                                         (a value of its own), nothing for a flag
// One word a line on standard output.  Returns true (with `status` set) when
// argv[1] is that option.
bool AnswerCompletion(const Program& program, int argc, char* const* argv, int& status);

class Scanner {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kBad = '?';

  // scope: the subcommand whose options are taken (nullptr: the program has
  // none); quiet: report nothing (a second pass over a line already checked).
  Scanner(const Program& program, int argc, char* const* argv, bool keepOrder, const char* scope = nullptr,
          bool quiet = false);

  // The next option's id; kBad after reporting a mistake; kEnd when the
  // options have ended (the operands are then complete).
  int Next();
  // The value of the option just returned, nullptr for a flag.
  const char* Value() const { return value_; }
  const std::vector<const char*>& Operands() const { return operands_; }

 private:
  bool AdvanceToOptionWord();
  void TakeRemainingOperands();
  int NextLong();
  int NextShort();
  const Option* FindLetter(char letter) const;
  const Option* FindName(const std::string& name, bool& ambiguous) const;
  int Taken(const Option& option, const std::string& given);
  int Complain(const std::string& gnuText, const char* shortFormat, const std::string& what);

  const Program& program_;
  int argc_;
  char* const* argv_;
  bool keepOrder_;
  const char* scope_;
  bool quiet_;
  int next_ = 1;                   // the next word to look at
  const char* cluster_ = nullptr;  // letters still to read in the current option word
  const char* long_ = nullptr;     // the current word after "--"
  const char* value_ = nullptr;
  std::vector<const char*> operands_;
};

// Calls f(std::string_view) for each word of `words` (apart by blanks).
template <class F>
void ForEachWord(const char* words, F f) {
  for (std::string_view rest = words ? words : ""; !rest.empty();) {
    const std::size_t length = rest.find(' ');
    if (length != 0) f(rest.substr(0, length));
    rest = length == std::string_view::npos ? std::string_view() : rest.substr(length + 1);
  }
}

inline bool TakesOptionalValue(const Option& option) { return option.value && option.value[0] == '['; }

// True when `words` (apart by blanks) holds `word`.
bool ListHolds(const char* words, const std::string& word);

}  // namespace cmdline
