// The block hasher against a digest of every block made directly: the image
// is handed in pieces of random sizes, so blocks are cut by piece ends at
// every offset, with areas that do not start on a piece or block boundary of
// each other; forgotten ranges, a gap in the bytes and every buffer's release.
#include <gtest/gtest.h>

#include <atomic>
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

TEST(BlockHasher, DigestsEveryBlockOfBothAreasWhateverThePieces) {
  const DigestAreaPlan plan{{0x300, 0x3400}, {7, 9}, kBlock};
  for (unsigned threads : {1u, 4u}) {
    for (std::size_t maxPiece : {100u, 700u, 5000u}) {
      std::mt19937 random(threads * 7919 + maxPiece);
      const std::vector<std::uint8_t> image = RandomImage(random, 0x3400 + 9 * kBlock + 33);
      WorkerPool pool(threads);
      std::atomic<int> outstanding{0};
      BlockHasher hasher(plan, kKey, pool);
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
        const Digest* digest = known.Find(entry);
        if (forgotten) {
          EXPECT_EQ(digest, nullptr) << "entry " << entry;
        } else {
          ASSERT_NE(digest, nullptr) << "entry " << entry;
          EXPECT_EQ(*digest, BlockDigest(image, offset)) << "entry " << entry << ", pieces " << maxPiece;
        }
      }
      EXPECT_EQ(known.Find(plan.Entries()), nullptr);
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
  EXPECT_TRUE(known.known.empty());
  EXPECT_EQ(known.Find(0), nullptr);
}

}  // namespace
