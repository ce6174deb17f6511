// The conditions that end a run with status 10 wherever they happen: the
// program's handler for exhausted memory exits, every other condition ends
// the run through its sink.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <vector>

#include "base/diagnostics.h"
#include "base/memory.h"
#include "base/messages.h"
#include "hostfs/paths.h"
#include "tests/temp_dir.h"

namespace {

TEST(FatalStatus, MemoryExhaustionEndsWithStatus10) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports huge allocations itself";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process. A quarter of SIZE_MAX is still a length a byte vector
  // accepts, so the request reaches the allocator and fails there instead of throwing a length
  // error.
  EXPECT_EXIT(
      {
        InstallOutOfMemoryHandler();
        std::vector<std::uint8_t> huge(SIZE_MAX / 4);
        huge[0] = 1;
      },
      testing::ExitedWithCode(10), "^Error: Can't allocate memory.\n$");
#endif
}

TEST(FatalStatus, WithoutTheProgramsHandlerMemoryExhaustionThrows) {
  EXPECT_THROW(OutOfMemory(), std::bad_alloc);
}

TEST(FatalStatus, UnreadableCurrentDirectoryEndsTheRunWithStatus10) {
  const std::filesystem::path before = std::filesystem::current_path();
  CapturedDiagnostics diag;
  std::string directory;
  {
    TempDir dir;
    std::filesystem::current_path(dir.path());
    rmdir(dir.path().c_str());
    EXPECT_FALSE(CurrentDirectory(diag, directory));
    std::filesystem::current_path(before);
  }
  EXPECT_EQ(diag.Text(), "Error: Can't access current directory\n");
  EXPECT_EQ(diag.EndStatus(), kExitInternal);
}

}  // namespace
