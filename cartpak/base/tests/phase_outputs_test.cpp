// A phase's outputs: pending files beside their final names, renamed on
// commit, removed on abandon (also when the set goes), at exit and on the
// stopping signals; links, devices, modes, unwritable files and changes of
// directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/phase_outputs.h"
#include "tests/ordinary_user.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class PhaseOutputsTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("CARTPAK_FSYNC"); }

  // Begins the replacement of `name` with `bytes` written through its handle.
  bool Replace(const std::string& name, const std::string& bytes) {
    const outputs::PendingOutput* output = outputs.Begin(name.c_str());
    return output && write(output->fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  static std::vector<std::string> Listing(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static unsigned Mode(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  TempDir dir;
  CapturedDiagnostics diag;
  PhaseOutputs outputs{diag};
};

// Until the commit the final name shows the earlier file (or nothing); the new
// bytes wait in one dot file beside it, found under any spelling of the name.
TEST_F(PhaseOutputsTest, CommitRenamesAbandonRemoves) {
  struct Case {
    const char* what;
    bool earlier;   // a file stands under the final name
    bool commit;
    bool fsync;
  } cases[] = {
      {"new file, committed", false, true, false},
      {"replaced file, committed", true, true, false},
      {"replaced file, committed with fsync", true, true, true},
      {"new file, abandoned", false, false, false},
      {"replaced file, abandoned", true, false, false},
  };
  const std::string name = dir.Path("out.bin");
  for (const Case& c : cases) {
    fs::remove(name);
    if (c.earlier) {
      dir.Write("out.bin", "earlier");
      chmod(name.c_str(), 0640);
    }
    if (c.fsync) setenv("CARTPAK_FSYNC", "1", 1);
    ASSERT_TRUE(Replace(name, "new bytes")) << c.what;
    EXPECT_EQ(dir.Exists("out.bin"), c.earlier) << c.what;
    const std::vector<std::string> during = Listing(dir.path());
    ASSERT_EQ(during.size(), c.earlier ? 2u : 1u) << c.what;
    const std::string pending = dir.Path(during[0]);
    EXPECT_EQ(during[0].rfind(".out.bin.", 0), 0u) << c.what;
    EXPECT_EQ(outputs.PendingPath(name.c_str()), pending) << c.what;
    {
      InDirectory inside(dir.path());
      EXPECT_EQ(outputs.PendingPath("./out.bin"), pending) << c.what;
    }
    EXPECT_EQ(outputs.PendingPath(dir.Path("other.bin").c_str()), dir.Path("other.bin")) << c.what;
    if (c.commit) {
      EXPECT_TRUE(outputs.Commit()) << c.what;
    } else {
      outputs.Abandon();
    }
    const bool present = c.commit || c.earlier;
    EXPECT_EQ(Listing(dir.path()), present ? std::vector<std::string>{"out.bin"} : std::vector<std::string>{})
        << c.what;
    if (present) {
      EXPECT_EQ(dir.Read("out.bin"), c.commit ? "new bytes" : "earlier") << c.what;
    }
    if (c.earlier) {
      EXPECT_EQ(Mode(name), 0640u) << c.what;
    }
    EXPECT_EQ(outputs.PendingPath(name.c_str()), name) << c.what;
    unsetenv("CARTPAK_FSYNC");
  }
}

// What a phase leaves uncommitted goes with its set, each file named in the
// trace.
TEST_F(PhaseOutputsTest, TheSetRemovesWhatIsLeftWhenItGoes) {
  dir.Write("kept.bin", "earlier");
  diag.SetTrace(true);
  std::string expected;
  {
    PhaseOutputs phase(diag);
    const outputs::PendingOutput* output = phase.Begin(dir.Path("kept.bin").c_str());
    ASSERT_TRUE(output);
    ASSERT_EQ(write(output->fd(), "new", 3), 3);
    const outputs::PendingOutput* fresh = phase.Begin(dir.Path("fresh.bin").c_str());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Listing(dir.path()).size(), 3u);
    expected = "Delete '" + output->pendingPath() + "'\nDelete '" + fresh->pendingPath() + "'\n";
  }
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"kept.bin"});
  EXPECT_EQ(dir.Read("kept.bin"), "earlier");
  EXPECT_EQ(diag.Text(), expected);
}

// A newer replacement of the same file takes the place of the pending one.
TEST_F(PhaseOutputsTest, ASecondReplacementSupersedesThePendingOne) {
  const std::string name = dir.Path("header.sbin");
  ASSERT_TRUE(Replace(name, "filled"));
  ASSERT_TRUE(Replace(name, "completed"));
  EXPECT_EQ(Listing(dir.path()).size(), 1u);
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(dir.Read("header.sbin"), "completed");
}

// The pending file lies beside the link's target, so the rename replaces the
// target and the link stays; a dangling link names the file to create.
TEST_F(PhaseOutputsTest, ALinkedFinalNameReplacesTheTargetAndKeepsTheLink) {
  dir.Write("real/image.srl", "earlier");
  dir.MakeDir("out");
  fs::create_symlink("../real/image.srl", dir.Path("out/rom.srl"));
  fs::create_symlink("../real/new.srl", dir.Path("out/dangling.srl"));
  ASSERT_TRUE(Replace(dir.Path("out/rom.srl"), "new image"));
  ASSERT_TRUE(Replace(dir.Path("out/dangling.srl"), "created"));
  EXPECT_EQ(Listing(dir.Path("real")).size(), 3u);  // the target and two pending files
  EXPECT_EQ(Listing(dir.Path("out")), (std::vector<std::string>{"dangling.srl", "rom.srl"}));
  ASSERT_TRUE(outputs.Commit());
  EXPECT_TRUE(fs::is_symlink(dir.Path("out/rom.srl")));
  EXPECT_EQ(dir.Read("real/image.srl"), "new image");
  EXPECT_EQ(dir.Read("real/new.srl"), "created");
  EXPECT_EQ(Listing(dir.Path("real")), (std::vector<std::string>{"image.srl", "new.srl"}));
}

// A device has nothing to replace: it is written directly.
TEST_F(PhaseOutputsTest, ADeviceIsWrittenDirectly) {
  ASSERT_TRUE(Replace("/dev/null", "gone"));
  EXPECT_EQ(outputs.PendingPath("/dev/null"), "/dev/null");
  EXPECT_TRUE(outputs.Commit());
}

// A relative name keeps meaning the directory it was given in.
TEST_F(PhaseOutputsTest, ARelativeNameIsRenamedWhereItWasBegun) {
  dir.MakeDir("a");
  dir.Write("b/out.bin", "keep");
  {
    InDirectory inA(dir.Path("a"));
    ASSERT_TRUE(Replace("out.bin", "new"));
  }
  InDirectory inB(dir.Path("b"));
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(dir.Read("a/out.bin"), "new");
  EXPECT_EQ(dir.Read("b/out.bin"), "keep");
}

// A file the user may not write is refused as before, although a rename would
// get past its mode; so is a file in a directory the user may not write.
TEST_F(PhaseOutputsTest, AnUnwritableFileOrDirectoryIsRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  dir.Write("locked/kept.bin", "earlier");
  chmod(dir.Path("locked/kept.bin").c_str(), 0444);
  chmod(dir.Path("locked").c_str(), 0777);
  dir.Write("closed/kept.bin", "earlier");
  chmod(dir.Path("closed").c_str(), 0555);
  chmod(dir.path().c_str(), 0755);
  for (const std::string& name : {dir.Path("locked/kept.bin"), dir.Path("closed/new.bin")}) {
    EXPECT_EXIT(
        {
          if (!BecomeOrdinaryUser()) std::exit(3);
          StderrDiagnostics printed;
          std::exit(PhaseOutputs(printed).Begin(name.c_str()) ? 1 : 0);
        },
        testing::ExitedWithCode(0), "^Error: Can't write '" + name + "': Permission denied\n$");
  }
  EXPECT_EQ(dir.Read("locked/kept.bin"), "earlier");
  EXPECT_EQ(Listing(dir.Path("locked")), std::vector<std::string>{"kept.bin"});
}

// The stopping signals and the fatal exits remove the pending files and
// nothing else; the signal then ends the process with its default action.
TEST_F(PhaseOutputsTest, SignalsAndFatalExitsRemoveThePendingFiles) {
  GTEST_FLAG_SET(death_test_style, "fast");
  dir.Write("kept.bin", "earlier");
  const std::string kept = dir.Path("kept.bin"), fresh = dir.Path("fresh.bin");
  auto begin = [&] {
    if (!Replace(kept, "new") || !Replace(fresh, "new")) std::exit(3);
  };
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EXIT({ begin(); raise(signal); std::exit(4); }, testing::KilledBySignal(signal), "") << signal;
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"kept.bin"}) << signal;
  }
  EXPECT_EXIT({ begin(); StderrDiagnostics diag; error(diag, "scanner"); std::exit(kExitScanner); }, testing::ExitedWithCode(2), "^Error: scanner\n$");
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"kept.bin"});
  EXPECT_EQ(dir.Read("kept.bin"), "earlier");
}

// A forked child that exits leaves the pending files of its parent alone.
TEST_F(PhaseOutputsTest, AChildProcessNeverRemovesItsParentsFiles) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const std::string name = dir.Path("out.bin");
  ASSERT_TRUE(Replace(name, "new"));
  EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(dir.Read("out.bin"), "new");
}

}  // namespace
