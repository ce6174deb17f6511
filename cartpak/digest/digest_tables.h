// Keyed digests of a finished image's blocks, tables and static modules,
// written into the image and into the header held in memory.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/checked_file.h"
#include "base/diagnostics.h"
#include "digest/block_digests.h"
#include "format/header_fields.h"

// With buildFlag the module and banner digests are computed as well; without
// it (modify mode) blocks touching an encrypted module keep their entries.
// Block digests in `known` that were made for this image's areas and key are
// taken over instead of being read back and hashed again.
// The tables are written into `rom`, the header's digests into `header` (its
// first 0x3B8 bytes, which the caller writes back), on `threads` worker threads.
// With `rewritten` (modify mode, when only that range has changed since the
// tables were made) the tables are read, not rebuilt: only the blocks
// touching the range, the digest2 entries of their groups and the digest2
// table's digest are made anew.  The traces and checks are the same, and on
// an image whose tables describe it so is the result.
bool DigestImage(Diagnostics& diag, const char* romPath, CheckedFile& rom, std::uint8_t* header, bool buildFlag,
                 const std::vector<std::uint8_t>& key, const KnownBlockDigests* known, unsigned threads,
                 std::optional<DigestRange> rewritten = std::nullopt);

// The digest tables and the areas they cover, as the header describes them.
struct DigestPlan {
  std::uint32_t block, group;  // block size, digest1 entries per digest2 entry
  DigestRange table1, table2;
  DigestRange areas[2];           // MRD digest area, then Zeb digest area
  std::uint64_t blocks[2];        // blocks of each area
  std::uint64_t entries;          // digest1 entries of both areas
  std::uint64_t groups;           // digest2 entries
  DigestRange encrypted[2];       // the module encryption areas
  bool skipEncrypted;             // modify mode: blocks touching them keep their entries
};

// The plan of a header's first 0x3B8 bytes; false when its block or group
// size is not one a ROM spec can set.
bool ReadDigestPlan(const std::uint8_t* header, DigestPlan& plan);
// Null when everything the plan reads or writes lies inside an image of that
// size; else what lies outside ("digest1 table", "digest2 table", "digest area").
const char* DigestPlanOutside(const DigestPlan& plan, std::uint64_t imageSize);
// The blocks of the plan's two areas, as the block hasher numbers them.
DigestAreaPlan DigestAreasOf(const DigestPlan& plan);

// A single digest the header holds of one module or the banner.
struct ModuleDigest {
  const char* label;  // as the trace names it
  DigestRange range;
  HeaderField field;
};
// The last two of ModuleDigests are of the limited modules.
constexpr std::size_t kLimitedModuleDigests = 2;
// The module digests of a header, in the order the digest step computes them:
// ARM9 static (and its tail beyond 0x4000 bytes), ARM7 static, banner, then
// the limited ARM9 and ARM7 static modules.
std::vector<ModuleDigest> ModuleDigests(const std::uint8_t* header);
