// The GNU style of the scanner (long options, prefixes, values, subcommand
// scopes and the one-line complaints), the help layout and the completion
// words, on a small table of their own.
#include <gtest/gtest.h>

#include <cmdline/options.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

constexpr cmdline::Option kOptions[] = {
    {'o', 'o', "output", "FILE", "write to FILE", cmdline::kFileWords},
    {'q', 'q', "quiet", nullptr, "say less"},
    {256, 0, "quality", "LEVEL", "exact or high", "exact high"},
    {'l', 'l', "long", nullptr, "ls: long lines", nullptr, "ls"},
    {257, 0, "secret", nullptr, nullptr},
    {258, 0, "dither", "[=LEVEL]", "spread the error"},
};
constexpr const char* kSynopsis[] = {"tool [OPTION]... FILE"};
constexpr const char* kCommands[] = {"ls", "cat"};
constexpr cmdline::Program kTool = {"tool", nullptr, cmdline::Style::kGnu, kSynopsis, "About.\n\n", kOptions,
                                    "\nEnd.\n"};
constexpr cmdline::Program kWithCommands = {"tool", "kit",     cmdline::Style::kGnu, kSynopsis, "", kOptions,
                                            "",     kCommands};

struct Scan {
  Words options;  // "o=FILE" for an option with its value, "?" for a mistake
  Words operands;
  std::string messages;
};

Scan RunScanner(const cmdline::Program& program, Words words, const char* scope = nullptr) {
  words.insert(words.begin(), "tool");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  cmdline::Scanner scanner(program, static_cast<int>(argv.size()), argv.data(), false, scope);
  Scan scan;
  testing::internal::CaptureStderr();
  for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
    std::string shown = id < 256 ? std::string(1, static_cast<char>(id)) : std::to_string(id);
    if (scanner.Value()) shown += std::string("=") + scanner.Value();
    scan.options.push_back(shown);
    if (id == cmdline::Scanner::kBad) break;
  }
  scan.messages = testing::internal::GetCapturedStderr();
  scan.operands.assign(scanner.Operands().begin(), scanner.Operands().end());
  return scan;
}

std::string Complaint(const std::string& text) {
  return "tool: " + text + "\nUsage: tool [OPTION]... FILE\nTry 'tool --help' for more information.\n";
}

TEST(GnuScanner, Cases) {
  struct Case {
    Words words;
    Scan expected;
  };
  const Case cases[] = {
      {{"a", "--output=x", "b"}, {{"o=x"}, {"a", "b"}, ""}},
      {{"--output", "-q", "a"}, {{"o=-q"}, {"a"}, ""}},
      {{"-qox", "a"}, {{"q", "o=x"}, {"a"}, ""}},
      {{"--qual=high"}, {{"256=high"}, {}, ""}},
      {{"--secret"}, {{"257"}, {}, ""}},  // hidden from --help, still taken
      {{"--dither", "a"}, {{"258"}, {"a"}, ""}},  // an optional value is never the next word
      {{"--dither=0.5"}, {{"258=0.5"}, {}, ""}},
      {{"--", "--quiet"}, {{}, {"--quiet"}, ""}},
      {{"-", "-q"}, {{"q"}, {"-"}, ""}},
      {{"--qu"}, {{"?"}, {}, Complaint("option '--qu' is ambiguous")}},
      {{"--bogus"}, {{"?"}, {}, Complaint("unknown option '--bogus'")}},
      {{"-qx"}, {{"q", "?"}, {}, Complaint("unknown option '-x'")}},
      {{"--quiet=1"}, {{"?"}, {}, Complaint("option '--quiet' takes no value")}},
      {{"a", "--output"}, {{"?"}, {"a"}, Complaint("option '--output' needs a value")}},
      {{"-o"}, {{"?"}, {}, Complaint("option '-o' needs a value")}},
  };
  for (const Case& c : cases) {
    const Scan scan = RunScanner(kTool, c.words);
    EXPECT_EQ(scan.options, c.expected.options) << c.words[0];
    EXPECT_EQ(scan.operands, c.expected.operands) << c.words[0];
    EXPECT_EQ(scan.messages, c.expected.messages) << c.words[0];
  }
}

TEST(GnuScanner, AnOptionOfAnotherCommandIsAMistake) {
  EXPECT_EQ(RunScanner(kWithCommands, {"-l", "a"}, "ls").options, Words{"l"});
  const Scan scan = RunScanner(kWithCommands, {"--long", "a"}, "cat");
  EXPECT_EQ(scan.options, Words{"?"});
  EXPECT_EQ(scan.messages, Complaint("this option does not belong to the command: '--long'"));
}

std::string Output(const std::function<void()>& print) {
  testing::internal::CaptureStdout();
  print();
  return testing::internal::GetCapturedStdout();
}

TEST(ProgramText, HelpShowsEveryVisibleOptionOnce) {
  EXPECT_EQ(Output([] { cmdline::PrintHelp(kTool); }),
            "Usage: tool [OPTION]... FILE\n"
            "About.\n\n"
            "  -o, --output FILE           write to FILE\n"
            "  -q, --quiet                 say less\n"
            "      --quality LEVEL         exact or high\n"
            "  -l, --long                  ls: long lines\n"
            "      --dither[=LEVEL]        spread the error\n"
            "\nEnd.\n");
  EXPECT_EQ(Output([] { cmdline::PrintVersion(kWithCommands); }),
            std::string("tool (kit) ") + cmdline::ProjectVersion() + "\n");
}

std::string Completion(const cmdline::Program& program, std::string word) {
  std::string name = "tool";
  std::vector<char*> argv = {name.data(), word.data()};
  int status = -1;
  std::string out = Output([&] { EXPECT_TRUE(cmdline::AnswerCompletion(program, 2, argv.data(), status)); });
  EXPECT_EQ(status, 0);
  return out;
}

TEST(ProgramText, CompletionWordsComeFromTheTable) {
  EXPECT_EQ(Completion(kTool, "--completion-words"), "-o\n--output\n-q\n--quiet\n--quality\n-l\n--long\n--dither\n");
  EXPECT_EQ(Completion(kTool, "--completion-words=--dither"), "");
  EXPECT_EQ(Completion(kTool, "--completion-words=--quality"), "exact\nhigh\n");
  EXPECT_EQ(Completion(kTool, "--completion-words=-o"), "@file\n");
  EXPECT_EQ(Completion(kTool, "--completion-words=-q"), "");
  EXPECT_EQ(Completion(kWithCommands, "--completion-words"), "ls\ncat\n-o\n--output\n-q\n--quiet\n--quality\n--dither\n");
  EXPECT_EQ(Completion(kWithCommands, "--completion-words=ls"),
            "-o\n--output\n-q\n--quiet\n--quality\n-l\n--long\n--dither\n");
}

}  // namespace
