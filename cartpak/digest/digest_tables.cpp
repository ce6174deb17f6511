// The keyed digests of an image, made by the digest step, first of the
// finishing steps (security/digest_step.cpp).  Every block of the two digest
// areas gets a keyed digest in the digest1 table, every group of digest1
// entries one in the digest2 table, and the header gets the digests of the
// static modules, the banner and the digest2 table.
//
// The image may be hundreds of megabytes, so nothing is held whole: the areas
// are read sequentially in large chunks, the digest1 table is rewritten one
// window of whole groups at a time, and the digest2 table's own digest is fed
// entry by entry.  Because the tables are written before the header, every
// range and count is checked before the first byte is written: a damaged image
// fails with the file as it was.
#include "digest/digest_tables.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/bytes.h"
#include "base/checked_file.h"
#include "base/crypto.h"
#include "base/messages.h"
#include "base/worker_pool.h"
#include "format/header_fields.h"

namespace {
constexpr const char* kMsgGenerate = "Generate digest table failed.\n";
constexpr const char* kMsgCount = "digest1Num failed.\n";
constexpr const char* kTraceNotExist = "%s: Not exist.\n";
constexpr const char* kNotExistWhere = "SetDigest_RomSegment";

constexpr std::size_t kEntry = kDigestLength;
constexpr std::size_t kAreaChunk = 1 << 20;
constexpr std::size_t kWindowEntries = 1 << 16;
constexpr std::uint32_t kStaticHead = 0x4000;
// Block size and group size as a ROM spec may set them.
constexpr std::uint32_t kMinBlock = 512, kMaxBlock = 16384;
constexpr std::uint32_t kMinGroup = 2, kMaxGroup = 65536;

using Range = DigestRange;

// One digest step over one open image.  The block and group digests are
// made on the worker pool, each worker with a digest context and a read
// buffer of its own.
struct DigestRun {
  Diagnostics& diag;
  const char* romPath;
  CheckedFile& rom;
  std::uint8_t* header;
  bool buildFlag;
  const std::vector<std::uint8_t>& key;
  const KnownBlockDigests* known;  // null unless it was made for this image's plan and key
  std::optional<DigestRange> rewritten;  // set: only the blocks touching it are digested anew
  unsigned threads;
  std::vector<std::uint8_t> knownDigests;  // a window's entries taken over from `known`
  HmacSha1Context mac{key.data(), key.size()};
  WorkerPool pool{threads};
  WorkerMacs macs = MacsForWorkers(pool, key);
  std::vector<std::vector<std::uint8_t>> buffers{pool.Threads()};
  std::uint32_t word(std::uint32_t offset) const { return LoadLe32(header + offset); }
  bool Damaged(const char* what) const { return BadImageRead(diag, rom, romPath, what); }
};

void TraceDigest(Diagnostics& diag, const Digest& digest) {
  for (std::uint8_t byte : digest) trace(diag, "%02X", byte);
  trace(diag, "\n");
}

bool IsPowerOfTwoIn(std::uint32_t n, std::uint32_t low, std::uint32_t high) {
  return n >= low && n <= high && (n & (n - 1)) == 0;
}

// ---- Single digests of ROM ranges -------------------------------------------

using SegmentDigest = ModuleDigest;

std::vector<SegmentDigest> CommonSegments(const DigestRun& run) {
  std::vector<SegmentDigest> all = ModuleDigests(run.header);
  return std::vector<SegmentDigest>(all.begin(), all.end() - kLimitedModuleDigests);
}

std::vector<SegmentDigest> LimitedSegments(const DigestRun& run) {
  std::vector<SegmentDigest> all = ModuleDigests(run.header);
  return std::vector<SegmentDigest>(all.end() - kLimitedModuleDigests, all.end());
}

bool SegmentsInside(const DigestRun& run, const std::vector<SegmentDigest>& segments) {
  for (const SegmentDigest& segment : segments)
    if (segment.range.size > 0 && !run.rom.Contains(segment.range.offset, segment.range.size))
      return run.Damaged(segment.label);
  return true;
}

bool DigestOfRange(DigestRun& run, Range range, Digest& digest) {
  std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(range.size, kAreaChunk)));
  run.mac.Begin();
  for (std::uint64_t done = 0; done < range.size;) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(range.size - done, chunk.size()));
    if (!run.rom.ReadAt(range.offset + done, chunk.data(), count)) return run.Damaged("module");
    run.mac.Add(chunk.data(), count);
    done += count;
  }
  digest = run.mac.End();
  return true;
}

bool DigestSegments(DigestRun& run, const std::vector<SegmentDigest>& segments) {
  for (const SegmentDigest& segment : segments) {
    trace(run.diag, "%s", segment.label);
    if (segment.range.size == 0) {
      trace(run.diag, kTraceNotExist, kNotExistWhere);
      continue;
    }
    Digest digest;
    const bool known = run.known && run.known->FindRange(segment.range, digest);
    if (!known && !DigestOfRange(run, segment.range, digest)) return false;
    std::memcpy(run.header + segment.field.offset, digest.data(), digest.size());
    TraceDigest(run.diag, digest);
  }
  return true;
}

// ---- The digest tables -------------------------------------------------------

using TablePlan = DigestPlan;

constexpr std::uint8_t kZeroEntry[kEntry] = {};

// Entries from the table's start up to the first all-zero one.
bool CountTableEntries(DigestRun& run, const TablePlan& plan, std::uint64_t& count) {
  std::vector<std::uint8_t> window(kWindowEntries * kEntry);
  std::uint64_t capacity = plan.table1.size / kEntry;
  for (count = 0; count < capacity;) {
    std::size_t n = std::size_t(std::min<std::uint64_t>(capacity - count, kWindowEntries));
    if (!run.rom.ReadAt(plan.table1.offset + count * kEntry, window.data(), n * kEntry))
      return run.Damaged("digest1 table");
    for (std::size_t i = 0; i < n; ++i, ++count)
      if (std::memcmp(&window[i * kEntry], kZeroEntry, kEntry) == 0) return true;
  }
  return true;
}

// After a rewrite the table is only read where it changes, so the count is
// taken at the plan's end: the last entry the areas need is set and the one
// after it (where the table has room) is zero.  That gives the full count on
// any table whose areas match the header; a table that fails it is counted
// whole, for the same trace and message as a full rebuild gives.
bool CountEndsAtPlan(DigestRun& run, const TablePlan& plan, std::uint64_t& count) {
  const std::uint64_t capacity = plan.table1.size / kEntry;
  if (plan.entries == 0 || plan.entries > capacity) return false;
  std::uint8_t ends[2 * kEntry] = {};
  const std::size_t wanted = plan.entries < capacity ? 2 * kEntry : kEntry;
  if (!run.rom.ReadAt(plan.table1.offset + (plan.entries - 1) * kEntry, ends, wanted)) return false;
  if (std::memcmp(ends, kZeroEntry, kEntry) == 0 || std::memcmp(ends + kEntry, kZeroEntry, kEntry) != 0) return false;
  count = plan.entries;
  return true;
}

bool MakePlan(const DigestRun& run, TablePlan& plan) {
  if (!ReadDigestPlan(run.header, plan)) return run.Damaged("digest block size");
  plan.skipEncrypted = !run.buildFlag && (run.header[hdr::featureFlags.offset] & hdr::encryptedModules.mask());
  return true;
}

bool PlanFits(const DigestRun& run, const TablePlan& plan) {
  const char* outside = DigestPlanOutside(plan, run.rom.Size());
  return !outside || run.Damaged(outside);
}

// A block keeps its entry when it touches an encrypted module: its digest was
// made while the module was still plain.
bool KeepsEntry(const TablePlan& plan, std::uint64_t start) {
  if (!plan.skipEncrypted) return false;
  for (const Range& area : plan.encrypted)
    if (area.offset != 0 && area.size != 0 && start < area.end() && start + plan.block >= area.offset)
      return true;
  return false;
}

// Start of the block of an entry in the image.
std::uint64_t BlockStart(const TablePlan& plan, std::uint64_t entry) {
  int area = entry < plan.blocks[0] ? 0 : 1;
  std::uint64_t index = area == 0 ? entry : entry - plan.blocks[0];
  return plan.areas[area].offset + index * plan.block;
}

// Reads the blocks of entries [first, last), which lie one after another in
// one area, and puts their digests at `out`.
bool HashBlocksFromImage(DigestRun& run, const TablePlan& plan, unsigned worker, std::uint64_t first,
                         std::uint64_t last, std::uint8_t* out, bool& systemFailed) {
  std::vector<std::uint8_t>& buffer = run.buffers[worker];
  buffer.resize(std::size_t(last - first) * plan.block);
  if (!run.rom.ReadAtShared(BlockStart(plan, first), buffer.data(), buffer.size(), systemFailed)) return false;
  for (std::uint64_t entry = first; entry < last; ++entry) {
    Digest digest = run.macs[worker]->Of(&buffer[std::size_t(entry - first) * plan.block], plan.block);
    std::memcpy(out + (entry - first) * kEntry, digest.data(), kEntry);
  }
  return true;
}

// The digest1 entries a run makes: all of them, or in modify mode those of
// the blocks touching the rewritten range (one run of entries, as the range
// is one run of bytes); the others keep what the table holds.
EntryRun EntriesToMake(const DigestRun& run, const TablePlan& plan) {
  if (!run.rewritten) return {0, plan.entries};
  EntryRun span{plan.entries, 0};
  for (int area = 0; area < 2; ++area) {
    const std::uint64_t top = plan.areas[area].offset, bottom = top + plan.blocks[area] * plan.block;
    const std::uint64_t from = std::max(run.rewritten->offset, top), to = std::min(run.rewritten->end(), bottom);
    if (from >= to) continue;
    const std::uint64_t base = area == 0 ? 0 : plan.blocks[0];
    span.first = std::min(span.first, base + (from - top) / plan.block);
    span.last = std::max(span.last, base + (to - top + plan.block - 1) / plan.block);
  }
  return span.first < span.last ? span : EntryRun{0, 0};
}

// The digest1 entries [first, first + count) into `window`: every block's
// digest in `span`, except the entries a block keeps.  Digests made while the
// image was copied are taken over; runs of other blocks are read back and
// hashed on the worker pool, a bounded number of bytes per job.
bool DigestWindowEntries(DigestRun& run, const TablePlan& plan, EntryRun span, std::uint64_t first,
                         std::uint64_t count, std::uint8_t* window) {
  const std::uint64_t end = std::min(first + count, plan.entries);
  const std::uint64_t jobBlocks = std::max<std::uint64_t>(1, kAreaChunk / plan.block);
  std::atomic<bool> failed{false}, systemFailed{false};
  std::uint64_t runStart = first;  // first entry of the run of blocks still to hash
  auto hashRun = [&](std::uint64_t runEnd) {
    if (runStart < runEnd) {
      run.pool.Submit([&, from = runStart, to = runEnd](unsigned worker) {
        bool system = false;
        if (!HashBlocksFromImage(run, plan, worker, from, to, window + (from - first) * kEntry, system)) {
          failed = true;
          if (system) systemFailed = true;
        }
      });
    }
  };
  run.knownDigests.resize(std::size_t(end - first) * kEntry);
  const bool haveKnown = run.known && run.known->digests.Get(first, end - first, run.knownDigests.data());
  for (std::uint64_t entry = first; entry < end; ++entry) {
    const bool known = haveKnown && run.known->Holds(entry);
    const bool keeps = !span.Holds(entry) || KeepsEntry(plan, BlockStart(plan, entry));
    if (known) std::memcpy(window + (entry - first) * kEntry, &run.knownDigests[(entry - first) * kEntry], kEntry);
    if (known || keeps || entry == plan.blocks[0] || entry - runStart == jobBlocks) {
      hashRun(entry);
      runStart = known || keeps ? entry + 1 : entry;
    }
  }
  hashRun(end);
  run.pool.Wait();
  if (systemFailed) return error(run.diag, kMsgCantReadFile, run.romPath);
  return !failed || error(run.diag, kMsgDamagedRom, run.romPath, "digest area");
}

// The digest2 entries of `groups` whole groups of the window, on the pool.
void DigestWindowGroups(DigestRun& run, const TablePlan& plan, const std::uint8_t* window, std::uint64_t groups,
                        std::uint8_t* digests2) {
  const std::size_t groupBytes = plan.group * kEntry;
  const std::uint64_t perJob = std::max<std::uint64_t>(1, kAreaChunk / groupBytes);
  for (std::uint64_t from = 0; from < groups; from += perJob) {
    run.pool.Submit([&run, window, digests2, groupBytes, from, to = std::min(groups, from + perJob)](unsigned worker) {
      for (std::uint64_t g = from; g < to; ++g) {
        Digest digest = run.macs[worker]->Of(window + g * groupBytes, groupBytes);
        std::memcpy(digests2 + g * kEntry, digest.data(), kEntry);
      }
    });
  }
  run.pool.Wait();
}

// The digest2 table's tail beyond its entries is zero.
bool WriteTable2Tail(DigestRun& run, const TablePlan& plan, HmacSha1Context& table2Mac) {
  std::vector<std::uint8_t> zeros(kWindowEntries);
  for (std::uint64_t at = plan.groups * kEntry; at < plan.table2.size;) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(plan.table2.size - at, zeros.size()));
    if (!run.rom.WriteAt(plan.table2.offset + at, zeros.data(), count)) return error(run.diag, kMsgCantWriteFile, run.romPath);
    table2Mac.Add(zeros.data(), count);
    at += count;
  }
  return true;
}

// The digest of the whole digest2 table, its entries read back as written.
bool DigestTable2(DigestRun& run, const TablePlan& plan, Digest& table2Digest) {
  HmacSha1Context table2Mac(run.key.data(), run.key.size());
  table2Mac.Begin();
  const std::uint64_t entryBytes = plan.groups * kEntry;
  std::vector<std::uint8_t> chunk(std::size_t(std::min<std::uint64_t>(entryBytes, kWindowEntries)));
  for (std::uint64_t at = 0; at < entryBytes;) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(entryBytes - at, chunk.size()));
    if (!run.rom.ReadAt(plan.table2.offset + at, chunk.data(), count)) return run.Damaged("digest2 table");
    table2Mac.Add(chunk.data(), count);
    at += count;
  }
  if (!WriteTable2Tail(run, plan, table2Mac)) return false;
  table2Digest = table2Mac.End();
  return true;
}

// Rewrites the digest1 table window by window over the groups that hold the
// entries to make, and writes their digest2 entries; then the digest of the
// whole digest2 table.
// The window holds no more groups than there are to make (after a rewrite
// usually one), so that memory is not zeroed and faulted in for nothing.
bool WriteTables(DigestRun& run, const TablePlan& plan, EntryRun span, Digest& table2Digest) {
  const std::uint64_t firstGroup = span.first / plan.group, lastGroup = (span.last + plan.group - 1) / plan.group;
  const std::uint64_t groupsPerWindow =
      std::clamp<std::uint64_t>(lastGroup - firstGroup, 1, std::max<std::uint64_t>(1, kWindowEntries / plan.group));
  const std::size_t groupBytes = plan.group * kEntry;
  std::vector<std::uint8_t> window(std::size_t(groupsPerWindow) * groupBytes);
  std::vector<std::uint8_t> digests2(std::size_t(groupsPerWindow) * kEntry);
  for (std::uint64_t group = firstGroup; group < lastGroup; group += groupsPerWindow) {
    std::uint64_t n = std::min(groupsPerWindow, lastGroup - group);
    std::uint64_t tableOffset = plan.table1.offset + group * groupBytes;
    if (!run.rom.ReadAt(tableOffset, window.data(), std::size_t(n * groupBytes)))
      return run.Damaged("digest1 table");
    if (!DigestWindowEntries(run, plan, span, group * plan.group, n * plan.group, window.data())) return false;
    DigestWindowGroups(run, plan, window.data(), n, digests2.data());
    if (!run.rom.WriteAt(tableOffset, window.data(), std::size_t(n * groupBytes)) ||
        !run.rom.WriteAt(plan.table2.offset + group * kEntry, digests2.data(), std::size_t(n * kEntry)))
      return error(run.diag, kMsgCantWriteFile, run.romPath);
  }
  return DigestTable2(run, plan, table2Digest);
}

bool BuildTables(DigestRun& run) {
  TablePlan plan;
  if (!MakePlan(run, plan)) return false;
  std::uint64_t count = 0;
  if (!run.rom.Contains(plan.table1.offset, plan.table1.size)) return run.Damaged("digest1 table");
  if (!(run.rewritten && CountEndsAtPlan(run, plan, count)) && !CountTableEntries(run, plan, count)) return false;
  trace(run.diag, "Digest : digest1_table : offset = 0x%08x size = 0x%08x num = 0x%08x block = 0x%08x\n",
        unsigned(plan.table1.offset), unsigned(plan.table1.size), unsigned(count), plan.block);
  trace(run.diag, "Digest : digest2_table : offset = 0x%08x size = 0x%08x num = 0x%08x\n",
        unsigned(plan.table2.offset), unsigned(plan.table2.size), unsigned(plan.table2.size / kEntry));
  for (const Range& area : plan.areas)
    if (area.offset == 0 || area.size == 0) return error(run.diag, kMsgGenerate);
  if (plan.entries != count) return error(run.diag, kMsgCount);
  if (!PlanFits(run, plan)) return false;
  if (run.known && (run.known->plan != DigestAreasOf(plan) || plan.skipEncrypted)) run.known = nullptr;
  Digest table2Digest;
  if (!WriteTables(run, plan, EntriesToMake(run, plan), table2Digest)) return false;
  std::memcpy(run.header + hdr::digest2TableDigest.offset, table2Digest.data(), kEntry);
  trace(run.diag, "     Digest2Table Digest\n");
  trace(run.diag, "\t\t    : ");
  TraceDigest(run.diag, table2Digest);
  return true;
}

bool RunDigestStep(DigestRun& run) {
  std::vector<SegmentDigest> common = CommonSegments(run), limited = LimitedSegments(run);
  if (run.buildFlag && (!SegmentsInside(run, common) || !SegmentsInside(run, limited))) return false;
  if (run.buildFlag) {
    trace(run.diag, "[MRD/ZEB common area]\n");
    if (!DigestSegments(run, common)) return false;
  }
  trace(run.diag, "[Digest Table]\n");
  if (!BuildTables(run)) return false;
  if (run.buildFlag) {
    trace(run.diag, "[ZEB only area]\n");
    if (!DigestSegments(run, limited)) return false;
    trace(run.diag, "Digest calculation completed.\n");
  }
  return true;
}
}  // namespace

std::vector<ModuleDigest> ModuleDigests(const std::uint8_t* header) {
  auto word = [header](HeaderField field) { return LoadLe32(header + field.offset); };
  std::uint32_t arm9 = word(hdr::arm9RomOffset), arm9Size = word(hdr::arm9Size);
  std::vector<ModuleDigest> digests{{"ARM9 static : ", {arm9, arm9Size}, hdr::arm9StaticDigest}};
  if (arm9Size > kStaticHead)
    digests.push_back({"ARM9 static2: ", {arm9 + std::uint64_t(kStaticHead), arm9Size - kStaticHead},
                       hdr::arm9StaticTailDigest});
  digests.push_back({"ARM7 static : ", {word(hdr::arm7RomOffset), word(hdr::arm7Size)}, hdr::arm7StaticDigest});
  digests.push_back({"Banner  : ", {word(hdr::bannerOffset), word(hdr::bannerSize)}, hdr::bannerDigest});
  digests.push_back({"ARM9 static : ", {word(hdr::arm9iRomOffset), word(hdr::arm9iSize)}, hdr::arm9iStaticDigest});
  digests.push_back({"ARM7 static : ", {word(hdr::arm7iRomOffset), word(hdr::arm7iSize)}, hdr::arm7iStaticDigest});
  return digests;
}

bool ReadDigestPlan(const std::uint8_t* header, DigestPlan& plan) {
  auto word = [header](HeaderField field) { return LoadLe32(header + field.offset); };
  plan = DigestPlan{};
  plan.block = word(hdr::digest1BlockSize);
  plan.group = word(hdr::digest2CoveredDigest1Num);
  if (!IsPowerOfTwoIn(plan.block, kMinBlock, kMaxBlock) || !IsPowerOfTwoIn(plan.group, kMinGroup, kMaxGroup))
    return false;
  plan.table1 = {word(hdr::digest1TableOffset), word(hdr::digest1TableSize)};
  plan.table2 = {word(hdr::digest2TableOffset), word(hdr::digest2TableSize)};
  plan.areas[0] = {word(hdr::mrdDigestAreaOffset), word(hdr::mrdDigestAreaSize)};
  plan.areas[1] = {word(hdr::zebDigestAreaOffset), word(hdr::zebDigestAreaSize)};
  for (int i = 0; i < 2; ++i) {
    plan.blocks[i] = (plan.areas[i].size + plan.block - 1) / plan.block;
    plan.entries += plan.blocks[i];
  }
  plan.groups = (plan.entries + plan.group - 1) / plan.group;
  plan.encrypted[0] = {word(hdr::encArea1Offset), word(hdr::encArea1Size)};
  plan.encrypted[1] = {word(hdr::encArea2Offset), word(hdr::encArea2Size)};
  return true;
}

const char* DigestPlanOutside(const DigestPlan& plan, std::uint64_t imageSize) {
  auto inside = [imageSize](std::uint64_t offset, std::uint64_t count) {
    return offset <= imageSize && count <= imageSize - offset;
  };
  if (!inside(plan.table1.offset, plan.table1.size) || plan.groups * plan.group * kEntry > plan.table1.size)
    return "digest1 table";
  if (!inside(plan.table2.offset, plan.table2.size) || plan.groups * kEntry > plan.table2.size)
    return "digest2 table";
  for (int i = 0; i < 2; ++i)
    if (!inside(plan.areas[i].offset, plan.blocks[i] * plan.block)) return "digest area";
  return nullptr;
}

DigestAreaPlan DigestAreasOf(const DigestPlan& plan) {
  DigestAreaPlan areas;
  for (int i = 0; i < 2; ++i) {
    areas.offset[i] = plan.areas[i].offset;
    areas.blocks[i] = plan.blocks[i];
  }
  areas.block = plan.block;
  return areas;
}

bool DigestImage(Diagnostics& diag, const char* romPath, CheckedFile& rom, std::uint8_t* header, bool buildFlag,
                 const std::vector<std::uint8_t>& key, const KnownBlockDigests* known, unsigned threads,
                 std::optional<DigestRange> rewritten) {
  DigestRun run{diag, romPath, rom, header, buildFlag, key, known && known->key == key ? known : nullptr,
                rewritten, threads, {}};
  return RunDigestStep(run);
}
