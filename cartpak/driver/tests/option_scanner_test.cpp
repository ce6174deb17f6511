// cartpak's options through the scanner: getopt's grouping, arguments,
// permutation, "--" and POSIXLY_CORRECT order, its own messages, and the long
// options beside the letters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/cartpak_options.h"

namespace {

using Words = std::vector<std::string>;

// What one scan yields, used both for the actual result and for the expected one in the table.
struct Scan {
  Words options;   // "l", "D=A=1" for an option with its argument, "?" for a bad option
  Words operands;
  std::string messages;
};

Scan RunScanner(Words words, bool keepOrder) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  cmdline::Scanner scanner(CartpakProgram(), static_cast<int>(argv.size()), argv.data(), keepOrder);
  Scan scan;
  testing::internal::CaptureStderr();
  for (int letter; (letter = scanner.Next()) != cmdline::Scanner::kEnd;) {
    std::string shown = letter == kHelpOption      ? "--help"
                        : letter == kVersionOption ? "--version"
                                                   : std::string(1, static_cast<char>(letter));
    if (scanner.Value()) shown += std::string("=") + scanner.Value();
    scan.options.push_back(shown);
  }
  scan.messages = testing::internal::GetCapturedStderr();
  scan.operands.assign(scanner.Operands().begin(), scanner.Operands().end());
  return scan;
}

TEST(OptionScanner, Cases) {
  struct Case {
    Words words;
    bool keepOrder;
    Scan expected;
  };
  const Case cases[] = {
      {{"cp", "-l", "a", "b"}, false, {{"l"}, {"a", "b"}, ""}},
      {{"cp", "a", "-l", "b", "-F"}, false, {{"l", "F"}, {"a", "b"}, ""}},        // operands move behind
      {{"cp", "a", "-l", "b"}, true, {{}, {"a", "-l", "b"}, ""}},                 // POSIXLY_CORRECT
      {{"cp", "-F", "a", "-l"}, true, {{"F"}, {"a", "-l"}, ""}},
      {{"cp", "-l", "--", "-F", "a"}, false, {{"l"}, {"-F", "a"}, ""}},
      {{"cp", "a", "--", "-F"}, false, {{}, {"a", "-F"}, ""}},
      {{"cp", "-lFd"}, false, {{"l", "F", "d"}, {}, ""}},
      {{"cp", "-DA=1"}, false, {{"D=A=1"}, {}, ""}},
      {{"cp", "-D", "A=1"}, false, {{"D=A=1"}, {}, ""}},
      {{"cp", "-lDX", "a"}, false, {{"l", "D=X"}, {"a"}, ""}},
      {{"cp", "-D", "-l"}, false, {{"D=-l"}, {}, ""}},                           // the next word, whatever it is
      {{"cp", "a", "-V", "2", "b"}, false, {{"V=2"}, {"a", "b"}, ""}},
      {{"cp", "-", "-l"}, false, {{"l"}, {"-"}, ""}},                            // "-" is an operand
      {{"cp", "-V"}, false, {{"?"}, {}, "cp: option requires an argument -- V\n"}},
      {{"cp", "-q", "a"}, false, {{"?"}, {"a"}, "cp: unknown option -- q\n"}},
      {{"cp", "-l:F"}, false, {{"l", "?", "F"}, {}, "cp: unknown option -- :\n"}},
      {{"cp"}, false, {{}, {}, ""}},
      {{"cp", "a", "--help"}, false, {{"--help"}, {"a"}, ""}},
      {{"cp", "--vers"}, false, {{"--version"}, {}, ""}},                              // an unambiguous prefix
      {{"cp", "--bogus", "a"}, false, {{"?"}, {"a"}, "cp: unrecognized option '--bogus'\n"}},
      {{"cp", "--help=1"}, false, {{"?"}, {}, "cp: option '--help' doesn't allow an argument\n"}},
  };
  for (const Case& c : cases) {
    const Scan scan = RunScanner(c.words, c.keepOrder);
    const std::string shown = c.words.size() > 1 ? c.words[1] : "(none)";
    EXPECT_EQ(scan.options, c.expected.options) << shown;
    EXPECT_EQ(scan.operands, c.expected.operands) << shown;
    EXPECT_EQ(scan.messages, c.expected.messages) << shown;
  }
}

}  // namespace
