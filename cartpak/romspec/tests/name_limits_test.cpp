// The file tree's limits counted while the spec is parsed: the first item past
// a limit fails with the file tree's message, DllFile items take no file id,
// and a path's directories count once each, letters folded, nested ones too.
#include <gtest/gtest.h>

#include <string>

#include "base/diagnostics.h"
#include "romspec/name_limits.h"

namespace {

TEST(NameLimits, TheFirstItemPastALimitFailsWithTheFileTreesMessage) {
  CapturedDiagnostics diag;
  NameLimits files;
  EXPECT_TRUE(files.Count(diag, "/x.dll", false));  // no file id
  for (int i = 0; i < 61440; ++i) ASSERT_TRUE(files.Count(diag, "/d/f" + std::to_string(i), true)) << i;
  EXPECT_FALSE(files.Count(diag, "/d/last", true));
  EXPECT_EQ(diag.Take(), "Error: Too many file entry, must be < 61440\n");

  NameLimits directories;
  // The root and 4095 below it; /A/ and /a/ are one directory.
  EXPECT_TRUE(directories.Count(diag, "/A/x", true));
  EXPECT_TRUE(directories.Count(diag, "/a/y", true));
  EXPECT_TRUE(directories.Count(diag, "/a/b/c/z", true));  // a/b and a/b/c
  for (int i = 3; i < 4095; ++i) ASSERT_TRUE(directories.Count(diag, "/d" + std::to_string(i) + "/f", true)) << i;
  EXPECT_TRUE(directories.Count(diag, "/A/B/again", true));
  EXPECT_FALSE(directories.Count(diag, "/new/f", true));
  EXPECT_EQ(diag.Take(), "Error: Too many directory entry, must be < 4096\n");
}

}  // namespace
