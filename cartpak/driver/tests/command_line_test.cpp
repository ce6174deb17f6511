// Each option's effect on the run settings, the options that end a run, and
// the file names each mode derives from its operands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/defines.h"
#include "base/diagnostics.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "driver/command_line.h"

namespace {

using Words = std::vector<std::string>;

class ReadingOptions : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
  }

  // Reads the options of "cartpak <words>"; returns the status and what was
  // printed, and keeps the settings and defines made.
  std::pair<int, std::string> Read(Words words, Words* operands = nullptr) {
    words.insert(words.begin(), "cartpak");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    CapturedDiagnostics diag;
    const CommandLine line = ReadOptions(diag, static_cast<int>(argv.size()), argv.data());
    const std::string messages = diag.Text();
    settings = line.settings;
    defines = line.defines;
    if (operands) *operands = line.operands;
    return {line.status, messages};
  }
  RunSettings settings;
  DefineTable defines;
};

TEST_F(ReadingOptions, OptionEffects) {
  struct Case {
    Words words;
    int RunSettings::*setting;
    int value;
  };
  const Case cases[] = {
      {{"-d"}, &RunSettings::trace, 1},
      {{"-V1"}, &RunSettings::toolVersion, 1},
      {{"-V", "2x"}, &RunSettings::toolVersion, 2},
      {{}, &RunSettings::toolVersion, 2},
      {{"-C"}, &RunSettings::keepDotFiles, 1},
      {{"-F"}, &RunSettings::force, 1},
      {{"-A"}, &RunSettings::signcodeRoom, 0x88},
      {{"-S"}, &RunSettings::sizeShowsCapacity, 1},
      {{"-s"}, &RunSettings::skipFootprintCheck, 1},
      {{}, &RunSettings::moduleEncryption, 1},
      {{"-a"}, &RunSettings::moduleEncryption, 1},
      {{"-Wall"}, &RunSettings::warnSpeedTypeUndefined, 1},
      {{"-W", "rom_speedtype_undefined"}, &RunSettings::warnSpeedTypeUndefined, 1},
      {{"-kanything"}, &RunSettings::force, 0},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(Read(c.words), std::make_pair(kOptionsRead, std::string()));
    EXPECT_EQ(settings.*c.setting, c.value) << (c.words.empty() ? "(none)" : c.words[0]);
  }
}

TEST_F(ReadingOptions, ModeLettersAndDefinesInOrder) {
  const std::pair<Words, char> modes[] = {
      {{}, 0}, {{"-l"}, 'l'}, {{"-r"}, 'r'}, {{"-m"}, 'm'}, {{"-l", "-m", "-r"}, 'r'}, {{"-rl"}, 'l'}};
  for (const auto& [words, mode] : modes) {
    Clear();
    Read(words);
    EXPECT_EQ(settings.mode, mode);
  }
  Clear();
  Words operands;
  EXPECT_EQ(Read({"a.rsf", "-DX=1", "b.srl", "-D", "X=2"}, &operands).first, kOptionsRead);
  EXPECT_EQ(defines.Lookup("X"), "2");
  EXPECT_EQ(operands, (Words{"a.rsf", "b.srl"}));
}

TEST_F(ReadingOptions, OptionsThatEndTheRun) {
  struct Case {
    Words words;
    std::string messages;
  };
  const Case cases[] = {
      {{"-B", "-l"}, "option -B(IgnoreBootSizeCheck) is obsolete.\n"},
      {{"-V3"}, "Unknown version number [3]. Stop.\n"},
      {{"-V0"}, "Unknown version number [0]. Stop.\n"},
      {{"-V", "99999999999999999999"}, "Unknown version number [99999999999999999999]. Stop.\n"},
      {{"-W", "All"}, "Error: '-WAll' is unknown.\nStop.\n"},
      {{"-Mno-such-file"}, "Cannot open file \"no-such-file\".\ncartpak: no-such-file: No such file or directory\nStop.\n"},
  };
  for (const Case& c : cases) {
    Clear();
    EXPECT_EQ(Read(c.words), std::make_pair(1, c.messages)) << c.words[0];
  }
  const auto [status, usage] = Read({"-v"});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(usage.rfind("MIRDA-SDK Development Tool - cartpak - Make rom binary image \nBuild 20091111\n", 0), 0u);
}

TEST_F(ReadingOptions, TraceLinesOfOptionsBeforeDAreNotPrinted) {
  EXPECT_EQ(Read({"-V1", "-d", "-V2"}).second, "ToolVersion = 2\n");
}

TEST_F(ReadingOptions, ModeFileNames) {
  struct Case {
    char mode;
    Words operands;
    ModeFiles files;
  };
  const Case cases[] = {
      {0, {"spec.rsf"}, {"spec.rsf", "spec.zlf", "spec.srl"}},
      {0, {"spec.rsf", "out.srl"}, {"spec.rsf", "out.zlf", "out.srl"}},
      {0, {"spec.rsf", "out.srl", "my.zlf"}, {"spec.rsf", "my.zlf", "out.srl"}},
      {0, {"dir.x/spec"}, {"dir.x/spec", "dir.x/spec.zlf", "dir.x/spec.srl"}},
      {'l', {"spec.rsf"}, {"spec.rsf", "", ""}},
      {'l', {"spec.rsf", "out.zlf"}, {"spec.rsf", "out.zlf", ""}},
      {'r', {"spec.zlf"}, {"", "spec.zlf", "spec.srl"}},
      {'r', {"spec.zlf", "o.srl"}, {"", "spec.zlf", "o.srl"}},
  };
  for (const Case& c : cases) {
    const ModeFiles files = NameModeFiles(c.mode, c.operands);
    EXPECT_EQ(files.specFile, c.files.specFile) << c.operands[0];
    EXPECT_EQ(files.listFile, c.files.listFile) << c.operands[0];
    EXPECT_EQ(files.romFile, c.files.romFile) << c.operands[0];
  }
}

}  // namespace
