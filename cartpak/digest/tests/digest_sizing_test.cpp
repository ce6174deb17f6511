// Digest region sizing: entry counts, filler, table offsets and the region end.
#include "digest/digest_sizing.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::uint32_t start, covered, block, group;
  std::uint32_t offset, n, m, filler, table1, d2, end;
};

TEST(DigestSizing, Region) {
  const Case cases[] = {
      // 100 KiB in 1 KiB blocks: 100 entries in 4 groups of 32, 28 filler entries.
      {0x10000, 100 * 1024, 1024, 32, 0x10000, 100, 4, 560, 2560, 0x10A00, 0x10C00},
      // Start rounded up to the block; a partial block counts as a whole one.
      {0x10001, 1, 1024, 32, 0x10400, 1, 1, 620, 640, 0x10800, 0x10A00},
      // Entries fill whole groups: no filler.
      {0x8000, 64 * 512, 512, 32, 0x8000, 64, 2, 0, 1280, 0x8600, 0x8800},
      {0, 0x4000, 16384, 65536, 0, 1, 1, 20 * 65535, 20 * 65536, 0x140000, 0x140200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.covered);
    DigestRegion r;
    CapturedDiagnostics diag;
    ASSERT_TRUE(SizeDigestTables(diag, c.start, c.covered, c.block, c.group, r));
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_EQ(r.digest1Count, c.n);
    EXPECT_EQ(r.digest2Count, c.m);
    EXPECT_EQ(r.fillerSize, c.filler);
    EXPECT_EQ(r.digest1TableSize, c.table1);
    EXPECT_EQ(r.digest2Offset, c.d2);
    EXPECT_EQ(r.digest2TableSize, 20 * c.m);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.size(), c.end - c.offset);
  }
}

TEST(DigestSizing, NothingCoveredFailsSilently) {
  DigestRegion region;
  CapturedDiagnostics diag;
  EXPECT_FALSE(SizeDigestTables(diag, 0x10000, 0, 1024, 32, region));
  EXPECT_EQ(diag.Text(), "");
  EXPECT_EQ(region.end, 0u);
}

TEST(DigestSizing, RegionPastFourGiBFails) {
  DigestRegion region;
  CapturedDiagnostics diag;
  EXPECT_FALSE(SizeDigestTables(diag, 0xFFFFF000, 0x100000, 1024, 32, region));
  EXPECT_NE(diag.Text().find("4 GiB"), std::string::npos);
}

}  // namespace
