// The output file with its sticky ok flag, and the whole-file helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "base/memory.h"
#include "base/output_file.h"
#include "base/phase_outputs.h"
#include "tests/ordinary_user.h"
#include "tests/temp_dir.h"

namespace {

class OutputFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  CapturedDiagnostics diag;
  PhaseOutputs outputs{diag};
  OutputFile out{diag};
};

TEST_F(OutputFileTest, WritesSeeksAndReadsBack) {
  const std::string name = dir.Path("out.bin");
  ASSERT_TRUE(out.Open(outputs, name.c_str()));
  out.Write("abcd", 4);
  out.WriteByte(0x7F);
  out.Write16(0x1234);
  const std::string longText(1000, 'x');  // longer than the first format buffer
  out.Printf("[%s]%d\r\n", longText.c_str(), 42);
  out.Seek(1);
  out.Write("B", 1);
  char back[3] = {};
  out.Read(back, 3);                      // reading right after writing
  EXPECT_EQ(std::string(back, 3), "cd\x7F");
  EXPECT_TRUE(out.Close());
  EXPECT_FALSE(dir.Exists("out.bin"));    // pending until the phase succeeds
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(dir.Read("out.bin"), "aBcd\x7F\x34\x12[" + longText + "]42\r\n");
}

TEST_F(OutputFileTest, FirstFailureIsReportedOnceAndSticks) {
  ASSERT_TRUE(out.Open(outputs, "/dev/full"));
  const std::vector<char> block(1 << 16, 'z');  // larger than any stream buffer
  out.Write(block.data(), block.size());
  out.Write(block.data(), block.size());
  out.Printf("%s", "more");
  EXPECT_FALSE(out.Ok());
  EXPECT_FALSE(out.Close());
  EXPECT_EQ(diag.Text(), "Error: Can't write '/dev/full': No space left on device\n");
}

TEST_F(OutputFileTest, FailuresAndTheirMessages) {
  EXPECT_FALSE(out.Open(outputs, dir.Path("missing/out.bin").c_str()));
  EXPECT_FALSE(out.Ok());
  EXPECT_EQ(diag.Take(), "Error: Can't write '" + dir.Path("missing/out.bin") + "': No such file or directory\n");

  const std::string name = dir.Path("short.bin");
  ASSERT_TRUE(out.Open(outputs, name.c_str()));
  out.Write("ab", 2);
  out.Seek(0);
  char buffer[4];
  out.Read(buffer, 4);
  EXPECT_EQ(diag.Text(), "Error: Can't read '" + name + "': unexpected end of file\n");
  EXPECT_FALSE(out.Close());
}

TEST_F(OutputFileTest, StandardOutputIsFlushedNotClosed) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(out.OpenStandard());
  out.Printf("listed %d\r\n", 1);
  EXPECT_TRUE(out.Close());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "listed 1\r\n");
}

// A listing sent to a full device must not pass for complete.
TEST_F(OutputFileTest, AFailedFlushOfStandardOutputIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!std::freopen("/dev/full", "w", stdout)) std::exit(2);
        StderrDiagnostics printed;
        OutputFile out(printed);
        out.OpenStandard();
        out.Printf("listed %d\r\n", 1);
        std::exit(out.Close() ? 0 : 1);
      },
      testing::ExitedWithCode(1), "^Error: Can't write '<stdout>': No space left on device\n$");
}

// Running out of memory ends the run at once: a file not yet renamed into
// place is removed, whether still open or closed, and one already in place stays.
TEST_F(OutputFileTest, MemoryExhaustionRemovesThePendingFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports huge allocations itself";
#else
  // forked, so the child writes into this test's own directory
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler();
        WriteWholeFile(outputs, dir.Path("placed.bin").c_str(), "abc", 3);
        outputs.Commit();
        WriteWholeFile(outputs, dir.Path("closed.bin").c_str(), "abc", 3);
        out.Open(outputs, dir.Path("open.bin").c_str());
        out.Write("abc", 3);
        std::vector<std::uint8_t> huge(SIZE_MAX / 4);
        huge[0] = 1;
      },
      testing::ExitedWithCode(10), "Can't allocate memory.");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"placed.bin"});
#endif
}

// Each refusal keeps its text and names why: the system's reason, or that the
// name is no regular file (a FIFO is refused at once, not waited on).
TEST_F(OutputFileTest, ReadWholeFile) {
  dir.Write("abc.txt", "abc");
  dir.Write("empty.txt", "");
  dir.MakeDir("sub");
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  struct Case {
    std::string name;
    long long size;
    std::string bytes;  // including the terminating zero
    std::string messages;
  };
  const Case cases[] = {
      {dir.Path("abc.txt"), 3, std::string("abc\0", 4), ""},
      {dir.Path("empty.txt"), 0, std::string("\0", 1), ""},
      {dir.Path("sub"), -1, "", "Error: Can't read '" + dir.Path("sub") + "': Is a directory\n"},
      {dir.Path("missing"), -1, "", "Error: Can't read '" + dir.Path("missing") + "': No such file or directory\n"},
      {dir.Path("abc.txt/below"), -1, "", "Error: Can't read '" + dir.Path("abc.txt/below") + "': Not a directory\n"},
      {dir.Path("fifo"), -1, "", "Error: Can't read '" + dir.Path("fifo") + "': not a regular file\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes;
    CapturedDiagnostics diag;
    EXPECT_EQ(ReadWholeFile(diag, c.name.c_str(), bytes), c.size) << c.name;
    EXPECT_EQ(diag.Text(), c.messages);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.name;
  }
  std::vector<std::uint8_t> bytes;
  CapturedDiagnostics diag;
  EXPECT_EQ(ReadWholeFile(diag, nullptr, bytes), -1);
  EXPECT_EQ(diag.Text(), "Error: Can't read '*'\n");
}

// A file the user may not read (the child gives up root, which reads anything).
TEST_F(OutputFileTest, ReadWholeFileOfAnUnreadableFileNamesTheReason) {
  GTEST_FLAG_SET(death_test_style, "fast");
  dir.Write("locked.bin", "secret");
  chmod(dir.Path("locked.bin").c_str(), 0);
  chmod(dir.path().c_str(), 0755);
  const std::string name = dir.Path("locked.bin");
  EXPECT_EXIT(
      {
        if (!BecomeOrdinaryUser()) std::exit(3);
        std::vector<std::uint8_t> bytes;
        StderrDiagnostics diag;
        std::exit(ReadWholeFile(diag, name.c_str(), bytes) == -1 && bytes.empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^Error: Can't read '" + name + "': Permission denied\n$");
}

TEST_F(OutputFileTest, WriteWholeFileAndRegularFileSize) {
  const std::string name = dir.Path("whole.bin");
  EXPECT_TRUE(WriteWholeFile(outputs, name.c_str(), "12345", 5));
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(dir.Read("whole.bin"), "12345");
  EXPECT_EQ(RegularFileSize(name.c_str()), 5u);
  EXPECT_EQ(RegularFileSize(dir.path().c_str()), 0u);
  EXPECT_EQ(RegularFileSize(dir.Path("missing").c_str()), 0u);
}

}  // namespace

namespace {

TEST(SameFile, NamesAndIdentities) {
  TempDir dir;
  InDirectory inside(dir.path());
  dir.Write("a.rsf", "a");
  dir.Write("b.rsf", "b");
  std::filesystem::create_symlink("a.rsf", dir.Path("link.rsf"));
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  // Names that differ beyond letter case match only through an existing file: ./a.rsf reaches
  // a.rsf on disk, while ./new.srl has nothing to compare and counts as different.
  const Case cases[] = {
      {"a.rsf", "A.RSF", true},       // letter case does not count, existing or not
      {"new.srl", "NEW.srl", true},
      {"a.rsf", "./a.rsf", true},     // another spelling of an existing file
      {"a.rsf", "link.rsf", true},
      {"a.rsf", "b.rsf", false},
      {"new.srl", "./new.srl", false},
      {"a.rsf", nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first;
}

}  // namespace
