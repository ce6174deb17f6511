// The conditions that end the program with status 10 wherever they happen.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <new>
#include <vector>

#include "base/memory.h"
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

TEST(FatalStatus, UnreadableCurrentDirectoryEndsWithStatus10) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Removing the directory the process stands in makes the lookup fail. As this happens in the
  // child, the test program keeps its own current directory.
  EXPECT_EXIT(
      {
        TempDir dir;
        std::filesystem::current_path(dir.path());
        rmdir(dir.path().c_str());
        CurrentDirectory();
      },
      testing::ExitedWithCode(10), "^Error: Can't access current directory\n$");
}

}  // namespace
