// The command line of the real program: usage, early endings and their exit
// statuses, the file names each mode derives from its operands, and what a
// failed image phase leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run_cartpak.h"

namespace {

using Args = std::vector<std::string>;

const std::string kUsage =
    "MIRDA-SDK Development Tool - cartpak - Make rom binary image \n"
    "Build 20091111\n\n"
    "Usage1:\n"
    "  cartpak [-DNAME=VALUE ...] [-MVALUEFILE] [-A] [-F]\n"
    "                             [-VFORMAT#] SPECFILE [ROMFILE] [LISTFILE]\n\n"
    "Usage2:\n"
    "  cartpak [-DNAME=VALUE ...] [-MVALUEFILE] [-VFORMAT#]-l SPECFILE [LISTFILE]\n\n"
    "Usage3:\n"
    "  cartpak [-A] [-F] [-VFORMAT#] -r LISTFILE [ROMFILE]\n\n"
    "Usage4:\n"
    "  cartpak -m [ROMFILE] [DSTPATH] [SRCFILE]\n\n";

std::vector<std::string> Listing(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(EndToEndCommandLine, RunsThatEndBeforeAnyPhase) {
  struct Case {
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {{}, kUsage},
      {{"-h"}, kUsage},
      {{"-v", "spec.rsf"}, kUsage},
      {{"-m", "a.srl"}, kUsage},
      {{"-m", "a.srl", "/x.bin"}, kUsage},
      {{"-l"}, kUsage},
      {{"-B", "-h", "spec.rsf"}, "option -B(IgnoreBootSizeCheck) is obsolete.\n"},
      {{"-V3", "spec.rsf"}, "Unknown version number [3]. Stop.\n"},
      {{"-V", "x", "spec.rsf"}, "Unknown version number [x]. Stop.\n"},
      {{"-Wnone", "spec.rsf"}, "Error: '-Wnone' is unknown.\nStop.\n"},
      {{"-Mmissing.txt", "spec.rsf"}, "Cannot open file \"missing.txt\".\ncartpak: missing.txt: No such file or directory\nStop.\n"},
      {{"-M.", "spec.rsf"}, "Cannot open file \".\".\ncartpak: .: Is a directory\nStop.\n"},
      {{"-DTARGET_PLATFORM=zeb-ltd", "spec.rsf"}, "Error: Error define value : TARGET_PLATFORM=zeb-ltd\n\nStop.\n"},
      {{"spec.rsf", "SPEC.RSF"}, "Error: specified specFile and romFile is identical 'SPEC.RSF'\n"},
      {{"-l", "a.rsf", "A.RSF"}, "Error: specified specFile and listFile is identical 'a.rsf'\n"},
      {{"-r", "a.zlf", "A.ZLF"}, "Error: specified listFile and romFile is identical 'A.ZLF'\n"},
      {{"-r", "missing.zlf"}, "Error: Can't read 'missing.zlf': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const CartpakResult run = RunCartpakBinary(dir.path(), c.args);
    const std::string shown = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(run.status, 1) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_TRUE(Listing(dir).empty()) << shown;
  }
}

// With -d every phase traces the files it works on, so the names each mode
// derives from its operands show before any step runs.
TEST(EndToEndCommandLine, FileNamesAndOptionOrder) {
  struct Case {
    Args args;
    std::vector<std::string> environment;
    std::string standardInput;
    std::vector<std::string> expected;  // lines that must appear in standard error
    std::string absent;                 // text that must not appear
  };
  const Case cases[] = {
      {{"-d", "spec.rsf"}, {}, "", {"makelist(): 'spec.rsf' -> 'spec.zlf'\n"}, "cartpak():"},
      {{"-d", "spec.rsf", "out.srl"}, {}, "", {"makelist(): 'spec.rsf' -> 'out.zlf'\n"}, ""},
      {{"-d", "spec.rsf", "out.srl", "my.zlf"}, {}, "", {"makelist(): 'spec.rsf' -> 'my.zlf'\n"}, ""},
      {{"-d", "spec.rsf", "out.srl\r", "my.zlf\r"}, {}, "", {"makelist(): 'spec.rsf' -> 'my.zlf'\n"}, ""},
      {{"-d", "-l", "spec.rsf"}, {}, "", {"makelist(): 'spec.rsf' -> '*'\n"}, ""},
      {{"-d", "-l", "spec.rsf", "out.zlf\r"}, {}, "", {"makelist(): 'spec.rsf' -> 'out.zlf'\n"}, ""},
      {{"-d", "-r", "spec.zlf"}, {}, "", {"cartpak(): 'spec.zlf' -> 'spec.srl'\n"}, ""},
      {{"-d", "-r", "spec.zlf", "o.srl\r"}, {}, "", {"cartpak(): 'spec.zlf' -> 'o.srl'\n"}, ""},
      {{"-d", "-m", "a.srl", "/d/x.bin", "x.bin", "extra"}, {}, "",
       {"modifyrom(): 'a.srl'[\"/d/x.bin\"] <= 'x.bin'\n"}, ""},
      {{"-l", "-r", "-d", "spec.zlf"}, {}, "", {"cartpak(): 'spec.zlf' -> 'spec.srl'\n"}, ""},
      // Options after the operands, unless POSIXLY_CORRECT keeps the order.
      {{"spec.rsf", "-l", "-d"}, {}, "", {"makelist(): 'spec.rsf' -> '*'\n"}, ""},
      {{"-d", "spec.rsf", "-l"}, {"POSIXLY_CORRECT=1"}, "", {"makelist(): 'spec.rsf' -> '-l.zlf'\n"}, ""},
      {{"-d", "--", "-l.rsf"}, {}, "", {"makelist(): '-l.rsf' -> '-l.zlf'\n"}, ""},
      // A bad option is reported with the usage text and ends the run.
      {{"-q", "-d", "spec.rsf"}, {}, "",
       {"cartpak: unknown option -- q\nMIRDA-SDK Development Tool - cartpak - "}, "makelist()"},
      {{"-d", "spec.rsf", "-D"}, {}, "",
       {"cartpak: option requires an argument -- D\nMIRDA-SDK Development Tool - cartpak - "}, "makelist()"},
      // The trace starts with -d; -V traces only when it comes later.
      {{"-V1", "-d", "spec.rsf"}, {}, "", {"makelist(): "}, "ToolVersion"},
      {{"-d", "-V", "2x", "spec.rsf"}, {}, "", {"ToolVersion = 2\n"}, ""},
      {{"-d", "spec.rsf"}, {}, "", {"TARGET_PLATFORM = ZEB-LTD  PlatformCode = 0x03 IsSignatureEnable = 1\n"}, ""},
      {{"-d", "spec.rsf"}, {"TARGET_PLATFORM=ZEB-HYB"}, "",
       {"TARGET_PLATFORM = ZEB-HYB  PlatformCode = 0x02 IsSignatureEnable = 1\n"}, ""},
      {{"-d", "-M", "-", "-DB=2", "spec.rsf"}, {}, "A=1\r\n TARGET_PLATFORM=x\r\n",
       {"DEFINE:$(A)=\"1\"\n", "DEFINE:$( TARGET_PLATFORM)=\"x\"\n", "DEFINE:$(B)=\"2\"\n"}, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const CartpakResult run = RunCartpakBinary(dir.path(), c.args, {c.environment, c.standardInput});
    EXPECT_EQ(run.status, 1) << c.args[1];
    for (const std::string& line : c.expected) EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    if (!c.absent.empty()) {
      EXPECT_EQ(run.err.find(c.absent), std::string::npos) << run.err;
    }
  }
}

// Another spelling of the same file is refused like the same name, before the
// spec file could be overwritten.
TEST(EndToEndCommandLine, OutputOverItsOwnInputIsRefused) {
  TempDir dir;
  dir.Write("spec.rsf", "RomSpec\n{\n}\n");
  const CartpakResult run = RunCartpakBinary(dir.path(), {"spec.rsf", "./spec.rsf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: specified specFile and romFile is identical './spec.rsf'\n");
  EXPECT_EQ(dir.Read("spec.rsf"), "RomSpec\n{\n}\n");
  EXPECT_EQ(Listing(dir), std::vector<std::string>{"spec.rsf"});
}

// A failed image phase removes only its own pending file: the ROM file of an
// earlier run stays as it was.
TEST(EndToEndCommandLine, AFailedImagePhaseKeepsTheEarlierRomFile) {
  TempDir dir;
  dir.Write("empty.zlf", "");
  CartpakResult run = RunCartpakBinary(dir.path(), {"-r", "empty.zlf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");  // an empty list file fails without a message

  dir.Write("bad.zlf", "not a list file\r\n");
  dir.Write("bad.srl", "earlier image");
  run = RunCartpakBinary(dir.path(), {"-d", "-r", "bad.zlf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Delete '" + dir.Path(".bad.srl.")), std::string::npos) << run.err;
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"bad.srl", "bad.zlf", "empty.zlf"}));
  EXPECT_EQ(dir.Read("bad.srl"), "earlier image");
}

}  // namespace

namespace {

// An unknown option or a missing value ends the run before anything is read
// or written: left to run, "-o a.rsf victim.rsf" made victim.rsf the ROM file
// and wrote an image over it.  --help and --version print and end at once.
TEST(EndToEndCommandLine, OptionsThatEndTheRunTouchNoFile) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;  // standard error
    std::string out;  // the beginning of standard output
  };
  const Case cases[] = {
      {{"-Mvalues.txt", "-o", "a.rsf", "victim.rsf"}, 1, "cartpak: unknown option -- o\n" + kUsage, ""},
      {{"-Mvalues.txt", "victim.rsf", "-V"}, 1, "cartpak: option requires an argument -- V\n" + kUsage, ""},
      {{"--output=a.rsf", "victim.rsf"}, 1, "cartpak: unrecognized option '--output'\n" + kUsage, ""},
      {{"victim.rsf", "--help"}, 0, "", "Usage: cartpak [-DNAME=VALUE ...]"},
      {{"--version", "victim.rsf"}, 0, "", "cartpak "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("values.txt", "A=1\n");
    dir.Write("victim.rsf", "precious");
    const CartpakResult run = RunCartpakBinary(dir.path(), c.args, {{}, "", "cartpak"});
    EXPECT_EQ(run.status, c.status) << c.args[1];
    EXPECT_EQ(run.err, c.err) << c.args[1];
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << c.args[1];
    EXPECT_EQ(c.out.empty(), run.out.empty()) << c.args[1];
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"values.txt", "victim.rsf"})) << c.args[1];
    EXPECT_EQ(dir.Read("victim.rsf"), "precious");
  }
}

}  // namespace
