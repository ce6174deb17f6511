// The ROM spec file as the real program reads it: a refused spec ends the
// list phase with its message and status 1, a line longer than the scanner's
// buffer, or a line whose expansion does not fit in it, ends the run with
// status 2.
#include <gtest/gtest.h>

#include <string>

#include "run_cartpak.h"

namespace {

constexpr const char* kStop = "Stop.\n";

TEST(EndToEndSpec, RefusedSpecFiles) {
  struct Case {
    std::string spec;
    std::string err;
  };
  const Case cases[] = {
      {"", "Error: Section 'Arm9' not specified before RomSpec\n"},
      {"Property {\n TitleName a b\n}\n", "Line 2: syntax error around command 'b'\n"},
      {"Arm9 {\n Static a\n OverlayDefs $(DEFS)\n}\n", "Error: Can't read 'missing.defs'\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("t.rsf", c.spec);
    CartpakResult run = RunCartpakBinary(dir.path(), {"-DDEFS=missing.defs", "-l", "t.rsf"});
    EXPECT_EQ(run.status, 1) << c.spec;
    EXPECT_EQ(run.err, c.err + kStop) << c.spec;
  }
}

TEST(EndToEndSpec, MissingSpecFile) {
  TempDir dir;
  CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "none.rsf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("Can't open none.rsf\n") + kStop);
}

TEST(EndToEndSpec, OverlongLineEndsWithStatus2) {
  TempDir dir;
  dir.Write("t.rsf", "Property {\n TitleName " + std::string(0x100000, 'a') + "\n}\n");
  CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "t.rsf"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "input buffer overflow, can't enlarge buffer because scanner uses REJECT\n");
}

TEST(EndToEndSpec, ExpansionThatCannotBePushedBackEndsWithStatus2) {
  TempDir dir;
  dir.Write("big.values", "BIG=" + std::string(600000, 'x') + "\n");
  dir.Write("t.rsf", "Property {\n TitleName $(BIG)$(BIG)\n}\n");
  CartpakResult run = RunCartpakBinary(dir.path(), {"-Mbig.values", "-l", "t.rsf"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "flex scanner push-back overflow\n");
}

}  // namespace
