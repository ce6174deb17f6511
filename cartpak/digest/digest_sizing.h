// Sizing of the digest region: where the digest1 and digest2 tables go and how
// large they are, decided during the layout before any digest exists.
#pragma once

#include <cstdint>

#include "base/diagnostics.h"

// One digest is an HMAC-SHA1 of 20 bytes.
constexpr std::uint32_t kDigestSize = 20;
// The gaps around the digest2 table end on this boundary.
constexpr std::uint32_t kDigestRegionAlign = 512;

// Made by SizeDigestTables during the layout; read by the header completion
// and the list file writer.  All offsets are ROM offsets.
struct DigestRegion {
  std::uint32_t offset = 0;            // start of the digest1 table (and the region)
  std::uint32_t digest1Count = 0;      // entries that cover a block
  std::uint32_t digest2Count = 0;      // entries of the digest2 table
  std::uint32_t fillerSize = 0;        // zero entries that complete the last group
  std::uint32_t digest1TableSize = 0;  // entries plus filler
  std::uint32_t digest2Offset = 0;
  std::uint32_t digest2TableSize = 0;
  std::uint32_t end = 0;               // first byte after the region
  std::uint32_t size() const { return end - offset; }
};

// The region for `coveredBytes` bytes of digest areas, placed at `regionStart`
// rounded up to the block size.  Block size and group size (digest1 entries per
// digest2 entry) are powers of two.
DigestRegion ComputeDigestRegion(std::uint32_t regionStart, std::uint32_t coveredBytes,
                                 std::uint32_t blockSize, std::uint32_t groupSize);

// Sizes the region into `region`, with the digest block size and group
// size the caller takes from the spec.  Fails without a message when nothing is
// covered.
bool SizeDigestTables(Diagnostics& diag, std::uint32_t mirdaRomEnd, std::uint32_t coveredBytes, std::uint32_t blockSize,
                      std::uint32_t groupSize, DigestRegion& region);
