// Digest region sizing.
//
// The digest step hashes the finished image, but the layout must know beforehand
// how much room its tables take, because the limited header and the whole
// ZebRom area are placed behind them.  The region therefore follows from the
// number of covered bytes alone:
//
//   R   digest1 entries (one per block), then zero filler up to a whole group
//   D2  digest2 table (one entry per group), on a 512-byte boundary
//   E   end of the region, on a 512-byte boundary
//
// The image writer fills the region (0xFF over entries, 0x00 over the filler)
// and the digest step later counts the non-zero entries, so the filler must be
// exactly what is recorded here.
#include "digest/digest_sizing.h"

#include "base/bytes.h"
#include "base/messages.h"

namespace {
constexpr const char* kMsgTooLarge = "The digest tables do not fit in a 4 GiB ROM image";
std::uint32_t CeilDiv(std::uint32_t value, std::uint32_t divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// The region's end, computed without 32-bit wrap-around, must stay below 4 GiB.
bool RegionFits(std::uint64_t start, std::uint64_t covered, std::uint64_t block, std::uint64_t group) {
  std::uint64_t groups = ((covered + block - 1) / block + group - 1) / group;
  std::uint64_t end = (start + block - 1) / block * block + kDigestSize * groups * group;
  end = end + kDigestRegionAlign + kDigestSize * groups + 2 * kDigestRegionAlign;
  return end < (std::uint64_t{1} << 32);
}

void TraceRegion(Diagnostics& diag, const DigestRegion& r) {
  trace(diag, "Digest : digest1_table : offset = 0x%08x, size = 0x%08x,0x%08x,0x%08x, num = %d\n",
        r.offset, r.digest1Count * kDigestSize, r.fillerSize, r.digest1TableSize,
        static_cast<int>(r.digest1Count));
  trace(diag, "Digest : digest2_table : offset = 0x%08x, size = 0x%08x, num = %d\n", r.digest2Offset,
        r.digest2TableSize, static_cast<int>(r.digest2Count));
  trace(diag, "Digest : TOTAL         : offset = 0x%08x, size = 0x%08x\n", r.offset, r.size());
}
}  // namespace

DigestRegion ComputeDigestRegion(std::uint32_t regionStart, std::uint32_t coveredBytes,
                                 std::uint32_t blockSize, std::uint32_t groupSize) {
  DigestRegion r;
  r.offset = AlignUp(regionStart, blockSize);
  r.digest1Count = CeilDiv(coveredBytes, blockSize);
  r.digest2Count = CeilDiv(r.digest1Count, groupSize);
  r.digest1TableSize = kDigestSize * r.digest2Count * groupSize;
  r.fillerSize = r.digest1TableSize - kDigestSize * r.digest1Count;
  r.digest2Offset = AlignUp(r.offset + r.digest1TableSize, kDigestRegionAlign);
  r.digest2TableSize = kDigestSize * r.digest2Count;
  r.end = AlignUp(r.digest2Offset + r.digest2TableSize, kDigestRegionAlign);
  return r;
}

bool SizeDigestTables(Diagnostics& diag, std::uint32_t mirdaRomEnd, std::uint32_t coveredBytes, std::uint32_t blockSize,
                      std::uint32_t groupSize, DigestRegion& region) {
  if (coveredBytes == 0 || blockSize == 0 || groupSize == 0) return false;
  if (!RegionFits(mirdaRomEnd, coveredBytes, blockSize, groupSize)) return error(diag, kMsgTooLarge);
  region = ComputeDigestRegion(mirdaRomEnd, coveredBytes, blockSize, groupSize);
  TraceRegion(diag, region);
  return true;
}
