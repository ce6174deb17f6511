// What a program prints about itself: --help (the usage lines, the options
// of its table with their texts wrapped beside them), the version line, the
// one-line complaint of bad usage, and the words bash completion asks for.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "cmdline/options.h"

namespace cmdline {
namespace {
constexpr const char* kCompletionOption = "--completion-words";
// The value of an option that takes one but has no words to offer.
constexpr const char* kTextWords = "@text";
constexpr const char* kUsagePrefix = "Usage: ";
constexpr const char* kUsageMore = "   or: ";
constexpr const char* kTryHelp = "Try '%s --help' for more information.\n";

// Help lines: the option in the first columns, its text wrapped beside it.
constexpr std::size_t kHelpIndent = 30;
constexpr std::size_t kHelpWidth = 80 - kHelpIndent;

void PrintWrapped(const std::string& head, std::string_view text) {
  // A head too wide for its columns gets a line of its own.
  bool first = head.size() < kHelpIndent;
  if (!first) std::printf("%s\n", head.c_str());
  while (!text.empty()) {
    std::size_t end = text.size();
    if (end > kHelpWidth) end = text.rfind(' ', kHelpWidth);
    std::printf("%-*s%.*s\n", int(kHelpIndent), first ? head.c_str() : "", int(end), text.data());
    text = end < text.size() ? text.substr(end + 1) : "";
    first = false;
  }
}

// "  -t, --type TYPE", "      --pad", and cartpak's attached "  -DNAME=VALUE".
std::string Head(const Program& program, const Option& option) {
  std::string head = option.letter ? std::string("  -") + option.letter : std::string("    ");
  if (option.letter && option.name) head += ", ";
  if (!option.letter) head += "  ";
  if (option.name) head += std::string("--") + option.name;
  if (!option.value) return head;
  const bool attached = program.style == Style::kShort && !option.name;
  return head + (attached || TakesOptionalValue(option) ? "" : " ") + option.value;
}

void PrintUsageLines(const Program& program, std::FILE* out) {
  const char* prefix = kUsagePrefix;
  for (const char* line : program.synopsis) {
    std::fprintf(out, "%s%s\n", prefix, line);
    prefix = kUsageMore;
  }
}

bool Flushed() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

bool Visible(const Option& option) { return option.help != nullptr; }

bool IsList(const char* words) { return words && words[0] != '@'; }

// Every form of an option a user may type; cartpak's letters with a list of
// values are offered with each value attached ("-V1", "-V2").
void PrintWords(const char* words, const std::string& prefix = "") {
  ForEachWord(words, [&](std::string_view word) { std::printf("%s%.*s\n", prefix.c_str(), int(word.size()), word.data()); });
}

// Every form of an option a user may type; cartpak's letters with a list of
// values are offered with each value attached ("-V1", "-V2").
void PrintForms(const Program& program, const Option& option) {
  if (option.letter && program.style == Style::kShort && option.value && IsList(option.words)) {
    PrintWords(option.words, std::string("-") + option.letter);
  } else if (option.letter) {
    std::printf("-%c\n", option.letter);
  }
  if (option.name) std::printf("--%s\n", option.name);
}

bool Names(const Option& option, const std::string& form) {
  if (form.size() == 2 && form[0] == '-' && option.letter == form[1]) return true;
  return option.name && form == std::string("--") + option.name;
}

void PrintCompletion(const Program& program, const std::string& context) {
  const bool isCommand = !context.empty() && context[0] != '-';
  if (context.empty())
    for (const char* command : program.commands) std::printf("%s\n", command);
  for (const Option& option : program.options) {
    if (!Visible(option)) continue;
    if (!context.empty() && !isCommand) {
      // An optional value is never the next word, so it offers nothing there.
      if (Names(option, context) && !TakesOptionalValue(option))
        PrintWords(option.words ? option.words : option.value ? kTextWords : nullptr);
      continue;
    }
    const bool inScope = !option.scope || (isCommand && ListHolds(option.scope, context)) ||
                         (context.empty() && program.commands.empty());
    if (inScope) PrintForms(program, option);
  }
}
}  // namespace

const char* ProjectVersion() { return CMDLINE_PROJECT_VERSION; }

bool PrintHelp(const Program& program) {
  PrintUsageLines(program, stdout);
  std::fputs(program.about, stdout);
  for (const Option& option : program.options)
    if (Visible(option)) PrintWrapped(Head(program, option), option.help);
  std::fputs(program.epilogue, stdout);
  return Flushed();
}

bool PrintVersion(const Program& program) {
  if (program.package)
    std::printf("%s (%s) %s\n", program.name, program.package, ProjectVersion());
  else
    std::printf("%s %s\n", program.name, ProjectVersion());
  return Flushed();
}

int BadUsage(const Program& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program.name, message.c_str());
  PrintUsageLines(program, stderr);
  std::fprintf(stderr, kTryHelp, program.name);
  return kBadUsageStatus;
}

bool AnswerCompletion(const Program& program, int argc, char* const* argv, int& status) {
  if (argc < 2) return false;
  const std::string_view word = argv[1];
  const std::size_t length = std::strlen(kCompletionOption);
  if (word.substr(0, length) != kCompletionOption || (word.size() > length && word[length] != '=')) return false;
  PrintCompletion(program, word.size() > length ? std::string(word.substr(length + 1)) : "");
  status = Flushed() ? 0 : 1;
  return true;
}

}  // namespace cmdline
