// The block hasher against a digest of every block made directly: the image
// is handed in pieces of random sizes, so blocks are cut by piece ends at
// every offset, with areas that do not start on a piece or block boundary of
// each other; forgotten ranges, a gap in the bytes, every buffer's release,
// and the ranges digested whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/crypto.h"
#include "base/worker_pool.h"
#include "digest/block_digests.h"

namespace {

const std::vector<std::uint8_t> kKey(64, 0x5A);
constexpr std::uint32_t kBlock = 512;

std::vector<std::uint8_t> RandomImage(std::mt19937& random, std::size_t size) {
  std::vector<std::uint8_t> image(size);
  for (std::uint8_t& byte : image) byte = std::uint8_t(random());
  return image;
}

// Hands the image to the hasher in pieces of 1 to maxPiece bytes; every piece
// counts as a buffer that must come back.
void HandIn(BlockHasher& hasher, const std::vector<std::uint8_t>& image, std::mt19937& random,
            std::size_t maxPiece, std::atomic<int>& outstanding) {
  for (std::size_t at = 0; at < image.size();) {
    std::size_t piece = std::min<std::size_t>(image.size() - at, 1 + random() % maxPiece);
    ++outstanding;
    hasher.Take(at, image.data() + at, piece, [&outstanding] { --outstanding; });
    at += piece;
  }
}

Digest BlockDigest(const std::vector<std::uint8_t>& image, std::uint64_t offset) {
  return HmacSha1(kKey.data(), kKey.size(), image.data() + offset, kBlock);
}

// With 5 entries in memory, the others go through the temporary file.
TEST(BlockHasher, DigestsEveryBlockOfBothAreasWhateverThePieces) {
  const DigestAreaPlan plan{{0x300, 0x3400}, {7, 9}, kBlock};
  for (unsigned threads : {1u, 4u}) {
    for (std::size_t maxPiece : {100u, 700u, 5000u}) {
      std::mt19937 random(threads * 7919 + maxPiece);
      const std::vector<std::uint8_t> image = RandomImage(random, 0x3400 + 9 * kBlock + 33);
      WorkerPool pool(threads);
      std::atomic<int> outstanding{0};
      BlockHasher hasher(plan, kKey, pool, maxPiece == 700u ? 5 : BlockDigestStore::kEntriesInMemory);
      HandIn(hasher, image, random, maxPiece, outstanding);
      hasher.Forget(0x300 + 2 * kBlock + 10, 1);  // inside block 2
      hasher.Forget(0x3400 - 8, 9);                // ends inside the first Zeb block
      KnownBlockDigests known;
      hasher.Finish(known);
      EXPECT_EQ(outstanding, 0);
      ASSERT_EQ(known.plan, plan);
      for (std::uint64_t entry = 0; entry < plan.Entries(); ++entry) {
        const bool forgotten = entry == 2 || entry == 7;
        const std::uint64_t offset = entry < 7 ? 0x300 + entry * kBlock : 0x3400 + (entry - 7) * kBlock;
        Digest digest;
        if (forgotten) {
          EXPECT_FALSE(known.Find(entry, digest)) << "entry " << entry;
        } else {
          ASSERT_TRUE(known.Find(entry, digest)) << "entry " << entry;
          EXPECT_EQ(digest, BlockDigest(image, offset)) << "entry " << entry << ", pieces " << maxPiece;
        }
      }
      Digest beyond;
      EXPECT_FALSE(known.Find(plan.Entries(), beyond));
    }
  }
}

// Whole ranges are digested in image order however the pieces fall and the
// jobs run; a range rewritten afterwards, one whose first bytes were handed
// in before it was named, and one the image does not complete are not known.
TEST(BlockHasher, DigestsWholeRangesOnTheWay) {
  const DigestAreaPlan plan{{0x200, 0x3000}, {8, 4}, kBlock};
  const DigestRange whole{0x250, 0x2345}, tail{0x1250, 0x1345}, outside{0x2000, 0x800};
  const DigestRange rewritten{0x2a00, 0x100}, late{0x10, 0x40}, unfinished{0x3400, 0x1000};
  for (unsigned threads : {1u, 4u}) {
    for (std::size_t maxPiece : {90u, 3000u}) {
      std::mt19937 random(threads * 31 + maxPiece);
      const std::vector<std::uint8_t> image = RandomImage(random, 0x3000 + 4 * kBlock + 77);
      WorkerPool pool(threads);
      std::atomic<int> outstanding{0};
      BlockHasher hasher(plan, kKey, pool);
      ++outstanding;
      hasher.Take(0, image.data(), 0x20, [&outstanding] { --outstanding; });
      for (const DigestRange& range : {whole, tail, outside, rewritten, late, unfinished, whole}) hasher.DigestWhole(range);
      std::vector<std::uint8_t> rest(image.begin() + 0x20, image.end());
      for (std::size_t at = 0; at < rest.size();) {
        const std::size_t piece = std::min<std::size_t>(rest.size() - at, 1 + random() % maxPiece);
        ++outstanding;
        hasher.Take(0x20 + at, rest.data() + at, piece, [&outstanding] { --outstanding; });
        at += piece;
      }
      hasher.Forget(0x2a80, 4);
      KnownBlockDigests known;
      hasher.Finish(known);
      EXPECT_EQ(outstanding, 0);
      for (const DigestRange& range : {whole, tail, outside}) {
        Digest digest;
        ASSERT_TRUE(known.FindRange(range, digest)) << std::hex << range.offset;
        EXPECT_EQ(digest, HmacSha1(kKey.data(), kKey.size(), image.data() + range.offset, range.size));
      }
      Digest digest;
      for (const DigestRange& range : {rewritten, late, unfinished, DigestRange{0x250, 0x2344}})
        EXPECT_FALSE(known.FindRange(range, digest)) << std::hex << range.offset;
      EXPECT_EQ(known.ranges.size(), 3u);
    }
  }
}

TEST(BlockHasher, AGapInTheBytesLeavesNothingKnown) {
  const DigestAreaPlan plan{{0, 2048}, {2, 2}, kBlock};
  std::mt19937 random(5);
  const std::vector<std::uint8_t> image = RandomImage(random, 4096);
  WorkerPool pool(3);
  BlockHasher hasher(plan, kKey, pool);
  std::atomic<int> released{0};
  hasher.Take(0, image.data(), 1000, [&released] { ++released; });
  hasher.Take(1001, image.data() + 1001, 3095, [&released] { ++released; });
  KnownBlockDigests known;
  hasher.Finish(known);
  EXPECT_EQ(released, 2);
  Digest digest;
  EXPECT_EQ(known.digests.Entries(), 0u);
  EXPECT_FALSE(known.Find(0, digest));
}

// Entries beyond those in memory come back from the temporary file; when no
// temporary file can be made, they are not known, and the others still are.
TEST(BlockDigestStore, KeepsWhatDoesNotFitInMemoryInATemporaryFile) {
  std::vector<std::uint8_t> digests(10 * kDigestLength);
  for (std::size_t i = 0; i < digests.size(); ++i) digests[i] = std::uint8_t(i * 13 + 1);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedDir = saved ? saved : "";
  for (const char* tmpdir : {"", "/nonexistent-cartpak-dir"}) {
    setenv("TMPDIR", tmpdir, 1);
    BlockDigestStore store(10, 3);
    store.Put(6, &digests[6 * kDigestLength], 4);
    store.Put(0, digests.data(), 6);
    std::vector<std::uint8_t> back(10 * kDigestLength);
    const bool spilled = *tmpdir == '\0';
    EXPECT_TRUE(store.Get(0, 3, back.data()));
    EXPECT_EQ(store.Get(0, 10, back.data()), spilled) << tmpdir;
    if (spilled) {
      EXPECT_EQ(back, digests);
    }
    EXPECT_FALSE(store.Get(8, 3, back.data()));  // past the last entry
  }
  if (saved) setenv("TMPDIR", savedDir.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
