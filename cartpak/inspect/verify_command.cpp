// cartinfo verify: every check an image carries, each on its own line: the
// header CRC and the secure area CRC, every digest1 block of both digest
// areas, every digest2 group and the digest of the digest2 table, the module
// digests of the header, the header signature (with the signing key's public
// half, or the title certificate with the authority key and the title's own
// key), and the encrypted modules.
//
//   ok      header CRC (0x1A2B)
//   FAILED  digest1 block 17 (MRD area at 0x00009400, in /data/a.bin)
//   ok      header signature (signing key)
//
// Digests describe the plain modules, so every byte inside a module
// encryption area is decrypted on the fly before it is digested.  The image
// is read in chunks of a few megabytes, whatever its size; the digest1 blocks,
// nearly all of the work, are checked on the worker pool.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/crypto.h"
#include "base/file_helpers.h"
#include "base/worker_pool.h"
#include "format/header_fields.h"
#include "inspect/commands.h"
#include "inspect/header_fields.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_tree.h"
#include "inspect/verify_checks.h"
#include "digest/digest_tables.h"
#include "security/header_signature.h"
#include "security/keys.h"
#include "security/module_encryption.h"

namespace {
constexpr std::size_t kChunk = 4 << 20;            // a multiple of every block size
constexpr std::size_t kWorkerChunk = 1 << 20;      // per worker thread, also a multiple
constexpr unsigned kMaxThreads = 16;          // bounds the buffers held at once
constexpr std::size_t kReportedBlocks = 50;        // failing blocks named per area
constexpr std::size_t kNamedFiles = 3;             // files named per failing block
constexpr std::size_t kSignedHeaderBytes = 0xE00;
constexpr std::uint32_t kCertMagic = 0x54524543;   // "CERT"
const char* const kAreaNames[2] = {"MRD area", "Zeb area"};

std::string Hex32(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

std::string FieldName(HeaderField field) {
  for (const FieldInfo& info : HeaderFieldTable())
    if (info.field.offset == field.offset) return info.name;
  return Hex32(field.offset);
}

// Files by allocation range, to name the files a failing block lies in.
class FileIndex {
 public:
  explicit FileIndex(const RomTree& tree) : tree_(tree) {
    for (const TreeFile& f : tree.files)
      if (f.end > f.start) files_.push_back(&f);
    std::sort(files_.begin(), files_.end(), [](const TreeFile* a, const TreeFile* b) { return a->start < b->start; });
  }
  std::string Inside(std::uint64_t start, std::uint64_t end) const {
    std::string names;
    std::size_t named = 0;
    auto it = std::partition_point(files_.begin(), files_.end(), [&](const TreeFile* f) { return f->start < start; });
    if (it != files_.begin() && (*(it - 1))->end > start) --it;
    for (; it != files_.end() && (*it)->start < end; ++it) {
      if ((*it)->end <= start) continue;
      if (named++ == kNamedFiles) return names + ", ...";
      names += (names.empty() ? ", in " : ", ") + Printable(tree_.FilePath(**it));
    }
    return names;
  }

 private:
  const RomTree& tree_;
  std::vector<const TreeFile*> files_;
};

struct BlockFailure {
  std::uint64_t entry;
  std::uint64_t start;
};

// What one worker found in its run of blocks.
struct BlockRun {
  std::uint64_t first = 0, last = 0;
  std::uint64_t failed[2] = {0, 0};             // per area
  std::vector<BlockFailure> named[2];           // the first kReportedBlocks per area
  bool outside = false;                         // a read left the image
};

struct Verifier {
  RomImage& image;
  const InspectOptions& options;
  const FileIndex& files;
  const std::vector<std::uint8_t>& key;
  HmacSha1Context& mac;
  std::vector<VerifyCheck> checks;
  std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(kChunk);

  void Add(std::string check, bool ok, std::string detail = {}) { checks.push_back({check, ok, detail}); }

  // The plain bytes of [offset, offset + count): read, then decrypted where
  // they lie in an encryption area.  Workers call it at the same time, so the
  // read is the shared one.
  bool ReadPlain(std::uint64_t offset, std::uint8_t* bytes, std::size_t count) {
    bool systemFailed = false;
    if (!image.file.ReadAtShared(offset, bytes, count, systemFailed)) return false;
    DecryptModuleBytes(image.header.bytes.data(), image.file.Size(), offset, bytes, count);
    return true;
  }

  bool DigestOf(std::uint64_t offset, std::uint64_t size, Digest& digest) {
    mac.Begin();
    for (std::uint64_t done = 0; done < size;) {
      std::size_t count = std::size_t(std::min<std::uint64_t>(size - done, chunk.size()));
      if (!ReadPlain(offset + done, chunk.data(), count)) return false;
      mac.Add(chunk.data(), count);
      done += count;
    }
    digest = mac.End();
    return true;
  }

  void Crcs() {
    std::uint16_t stored = std::uint16_t(image.word(hdr::headerCrc));
    std::uint16_t computed = Crc16(0xFFFF, image.header.bytes.data(), kHeaderCrcCovered);
    Add("header CRC", stored == computed, "stored " + Hex16(stored) + ", computed " + Hex16(computed));
    long long length = SecureAreaLength(image.word(hdr::arm9RomOffset));
    std::vector<std::uint8_t> area(length > 0 ? std::size_t(length) : 0);
    if (length <= 0 || !image.file.ReadAt(image.word(hdr::arm9RomOffset), area.data(), area.size()))
      return Add("secure area CRC", false, "the ARM9 static module's first bytes are out of range");
    stored = std::uint16_t(image.word(hdr::secureAreaCrc));
    computed = Crc16(0xFFFF, area.data(), area.size());
    Add("secure area CRC", stored == computed, "stored " + Hex16(stored) + ", computed " + Hex16(computed));
  }

  // digest1: every block of both areas against its entry.  The blocks are
  // shared out in contiguous runs among the worker threads (CARTPAK_THREADS,
  // at most 16), each with its own buffers and digest context; their findings are merged in block order, so
  // the report is the same whatever the thread count.
  void Blocks(const DigestPlan& plan) {
    WorkerPool pool(std::min(WorkerThreadCount(), kMaxThreads));
    unsigned jobs = pool.Threads();
    std::uint64_t per = (plan.entries + jobs - 1) / jobs;
    std::vector<BlockRun> runs(jobs);
    for (unsigned j = 0; j < jobs; ++j) {
      runs[j].first = std::min(plan.entries, j * per);
      runs[j].last = std::min(plan.entries, runs[j].first + per);
      pool.Submit([this, &plan, &run = runs[j]](unsigned) { CheckBlocks(plan, run); });
    }
    pool.Wait();
    if (std::any_of(runs.begin(), runs.end(), [](const BlockRun& r) { return r.outside; }))
      return Add("digest1 table", false, "out of range");
    for (int a = 0; a < 2; ++a) {
      std::uint64_t failed = 0;
      std::vector<VerifyCheck> named;
      for (const BlockRun& run : runs) {
        failed += run.failed[a];
        for (const BlockFailure& f : run.named[a]) {
          if (named.size() == kReportedBlocks) break;
          named.push_back({"digest1 block " + std::to_string(f.entry), false,
                           std::string(kAreaNames[a]) + " at " + Hex32(f.start) + files.Inside(f.start, f.start + plan.block)});
        }
      }
      Add(std::string("digest1 blocks of the ") + kAreaNames[a], failed == 0,
          std::to_string(plan.blocks[a]) + " blocks of " + std::to_string(plan.block) + " bytes at " +
              Hex32(plan.areas[a].offset) + (failed ? ", " + std::to_string(failed) + " differ" : ""));
      checks.insert(checks.end(), named.begin(), named.end());
      if (failed > named.size())
        Add("digest1 blocks", false, std::to_string(failed - named.size()) + " more blocks of the " +
                                         kAreaNames[a] + " differ");
    }
  }

  // One worker's run of digest1 entries [first, last), area by area.
  void CheckBlocks(const DigestPlan& plan, BlockRun& run) {
    HmacSha1Context digest(key.data(), key.size());
    std::vector<std::uint8_t> bytes(kWorkerChunk), entries(kWorkerChunk / plan.block * kDigestLength);
    for (std::uint64_t entry = run.first; entry < run.last;) {
      int a = entry < plan.blocks[0] ? 0 : 1;
      std::uint64_t inArea = a == 0 ? entry : entry - plan.blocks[0];
      std::uint64_t areaEnd = a == 0 ? plan.blocks[0] : plan.entries;
      std::uint64_t n = std::min({std::uint64_t(kWorkerChunk / plan.block), run.last - entry, areaEnd - entry});
      std::uint64_t at = plan.areas[a].offset + inArea * plan.block;
      bool systemFailed = false;
      if (!ReadPlain(at, bytes.data(), std::size_t(n * plan.block)) ||
          !image.file.ReadAtShared(plan.table1.offset + entry * kDigestLength, entries.data(),
                                   std::size_t(n * kDigestLength), systemFailed)) {
        run.outside = true;
        return;
      }
      for (std::uint64_t i = 0; i < n; ++i) {
        Digest d = digest.Of(&bytes[i * plan.block], plan.block);
        if (std::memcmp(d.data(), &entries[i * kDigestLength], kDigestLength) == 0) continue;
        if (run.failed[a]++ < kReportedBlocks) run.named[a].push_back({entry + i, at + i * plan.block});
      }
      entry += n;
    }
  }

  // digest2: every group of digest1 entries against its entry, then the
  // digest of the whole digest2 table against the header.
  void Groups(const DigestPlan& plan) {
    std::size_t groupBytes = std::size_t(plan.group) * kDigestLength;
    std::uint64_t perRead = std::max<std::uint64_t>(1, chunk.size() / groupBytes);
    std::vector<std::uint8_t> stored(std::size_t(perRead) * kDigestLength);
    std::uint64_t failed = 0;
    std::vector<VerifyCheck> named;
    for (std::uint64_t g = 0; g < plan.groups; g += perRead) {
      std::uint64_t n = std::min(perRead, plan.groups - g);
      if (!image.file.ReadAt(plan.table1.offset + g * groupBytes, chunk.data(), std::size_t(n * groupBytes)) ||
          !image.file.ReadAt(plan.table2.offset + g * kDigestLength, stored.data(), std::size_t(n * kDigestLength)))
        return Add("digest2 table", false, "out of range");
      for (std::uint64_t i = 0; i < n; ++i) {
        Digest digest = mac.Of(&chunk[i * groupBytes], groupBytes);
        if (std::memcmp(digest.data(), &stored[i * kDigestLength], kDigestLength) == 0) continue;
        if (failed++ < kReportedBlocks)
          named.push_back({"digest2 entry " + std::to_string(g + i), false,
                           "digest1 entries " + std::to_string((g + i) * plan.group) + " to " +
                               std::to_string((g + i + 1) * plan.group - 1)});
      }
    }
    Add("digest2 groups", failed == 0, std::to_string(plan.groups) + " groups of " + std::to_string(plan.group) +
                                           " entries" + (failed ? ", " + std::to_string(failed) + " differ" : ""));
    checks.insert(checks.end(), named.begin(), named.end());
    HeaderDigest("digest2 table", {"", plan.table2, hdr::digest2TableDigest});
  }

  // A digest the header holds against the bytes it covers; the result.
  bool HeaderDigest(const std::string& what, const ModuleDigest& module) {
    std::string name = FieldName(module.field);
    if (!image.header.has(module.field)) return false;
    if (!image.Holds(module.range.offset, module.range.size)) {
      Add(name, false, what + " out of range");
      return false;
    }
    Digest digest{};
    bool read = DigestOf(module.range.offset, module.range.size, digest);
    bool ok = read && std::memcmp(digest.data(), image.header.at(module.field), kDigestLength) == 0;
    Add(name, ok, what + " at " + Hex32(module.range.offset) + ", " + std::to_string(module.range.size) + " bytes");
    return ok;
  }

  void DigestTables() {
    DigestPlan plan;
    if (!ReadDigestPlan(image.header.bytes.data(), plan))
      return Add("digest tables", false, "block or group size out of range");
    if (const char* outside = DigestPlanOutside(plan, image.file.Size()))
      return Add("digest tables", false, std::string(outside) + " out of range");
    Blocks(plan);
    Groups(plan);
  }

  // The module digests, then the encrypted areas, which are sound when the
  // digest of the limited module they lie in matches its decrypted bytes.
  void ModuleDigestsAndAreas() {
    struct Covered {
      HeaderField field;
      const char* what;
    };
    static const Covered kCovered[] = {{hdr::arm9StaticDigest, "ARM9 static module"},
                                       {hdr::arm9StaticTailDigest, "ARM9 static module beyond 0x4000 bytes"},
                                       {hdr::arm7StaticDigest, "ARM7 static module"},
                                       {hdr::bannerDigest, "banner"},
                                       {hdr::arm9iStaticDigest, "ARM9 limited static module"},
                                       {hdr::arm7iStaticDigest, "ARM7 limited static module"}};
    bool limitedOk[kLimitedModuleDigests] = {false, false};
    for (const ModuleDigest& module : ModuleDigests(image.header.bytes.data())) {
      if (module.range.size == 0) continue;
      auto covered = std::find_if(std::begin(kCovered), std::end(kCovered),
                                  [&](const Covered& c) { return c.field.offset == module.field.offset; });
      bool ok = HeaderDigest(covered->what, module);
      if (module.field.offset == hdr::arm9iStaticDigest.offset) limitedOk[0] = ok;
      if (module.field.offset == hdr::arm7iStaticDigest.offset) limitedOk[1] = ok;
    }
    EncryptedAreas(limitedOk);
  }

  void EncryptedAreas(const bool (&moduleOk)[kLimitedModuleDigests]) {
    std::uint8_t flags = std::uint8_t(image.word(hdr::featureFlags));
    if (!(flags & hdr::encryptedModules.mask()) || !(flags & hdr::signedHeader.mask())) return;
    const HeaderField areas[][2] = {{hdr::encArea1Offset, hdr::encArea1Size}, {hdr::encArea2Offset, hdr::encArea2Size}};
    const HeaderField modules[][2] = {{hdr::arm9iRomOffset, hdr::arm9iSize}, {hdr::arm7iRomOffset, hdr::arm7iSize}};
    for (int i = 0; i < 2; ++i) {
      std::uint32_t offset = image.word(areas[i][0]), size = image.word(areas[i][1]);
      if (offset == 0 || size == 0) continue;
      std::uint32_t module = image.word(modules[i][0]), moduleSize = image.word(modules[i][1]);
      std::string name = "encrypted module " + std::to_string(i + 1);
      std::string what = Hex32(offset) + ", " + std::to_string(size) + " bytes";
      if (size % kAesBlockSize != 0 || size > kAesMaxLength || !image.Holds(offset, size) || offset < module ||
          std::uint64_t(offset) + size > std::uint64_t(module) + ((moduleSize + kAesBlockSize - 1) & ~std::uint64_t(kAesBlockSize - 1)))
        Add(name, false, what + ": out of range of its module");
      else
        Add(name, moduleOk[i], what + ", decrypted against " + FieldName(i == 0 ? hdr::arm9iStaticDigest : hdr::arm7iStaticDigest));
    }
  }

  bool ReadKeyFile(const std::string& path, std::vector<std::uint8_t>& key) {
    StderrDiagnostics diag;  // cartinfo's messages go straight to standard error
    long long size = ReadWholeFile(diag, path.c_str(), key);
    if (size < 0) return false;
    key.resize(std::size_t(size));
    return true;
  }

  bool SignatureMatches(std::span<const std::uint8_t> key) {
    RsaBlock block;
    auto signature = std::span<const std::uint8_t, kRsaBlockSize>(image.header.at(hdr::headerSignature), kRsaBlockSize);
    return RsaRecoverBlock(key, signature, block) &&
           block == Type1Block(Sha1(image.header.bytes.data(), kSignedHeaderBytes));
  }

  void Signature() {
    const char* name = "header signature";
    if (!(image.word(hdr::featureFlags) & hdr::signedHeader.mask())) return Add(name, false, "the header is not marked as signed");
    if (!image.header.has(hdr::headerSignature)) return Add(name, false, "a short header holds no signature");
    std::vector<std::uint8_t> key;
    StderrDiagnostics diag;  // cartinfo's messages go straight to standard error
    if (LoadLe32(image.header.at(hdr::certificate)) != kCertMagic) {
      std::string path = KeyPath(diag, options.settingsDir, options.keyDefines, KeySetting::Signing);
      if (!ReadKeyFile(path, key)) return Add(name, false, "signing key '" + path + "' not readable");
      return Add(name, SignatureMatches(key), "public half of the signing key '" + path + "'");
    }
    std::vector<std::uint8_t> caKey;
    if (!LoadKey(diag, options.settingsDir, options.keyDefines, KeySetting::CertificateAuthority, caKey)) return Add("title certificate", false, "authority key not readable");
    std::span<const std::uint8_t, kCertificateSize> certificate(image.header.at(hdr::certificate), kCertificateSize);
    Add("title certificate", CheckCertificate(diag, certificate, caKey, image.header.at(hdr::gameCode)),
        "signed by the certificate authority key for game code " + Printable(std::string(reinterpret_cast<const char*>(image.header.at(hdr::gameCode)), 4)));
    if (options.titleKey.empty()) {
      checks.push_back({name, true, "signed with a title key: give its public key with --title-key", true});
      return;
    }
    if (!ReadKeyFile(options.titleKey, key)) return Add(name, false, "title key '" + options.titleKey + "' not readable");
    Add(name, SignatureMatches(key), "title key '" + options.titleKey + "'");
  }
};

void PrintText(const std::vector<VerifyCheck>& checks) {
  for (const VerifyCheck& c : checks)
    std::printf("%-7s %s%s\n", c.skipped ? "skipped" : c.ok ? "ok" : "FAILED", c.check.c_str(),
                c.detail.empty() ? "" : (" (" + c.detail + ")").c_str());
}

void PrintJson(const std::vector<VerifyCheck>& checks, bool ok) {
  JsonWriter json(stdout);
  json.BeginObject();
  json.Key("ok"), json.Bool(ok);
  json.Key("checks");
  json.BeginArray();
  for (const VerifyCheck& c : checks) {
    json.BeginObject();
    json.Key("check"), json.String(c.check);
    json.Key("ok"), json.Bool(c.ok);
    json.Key("detail"), json.String(c.detail);
    if (c.skipped) json.Key("skipped"), json.Bool(true);
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  json.Finish();
}
}  // namespace

bool VerifyImage(RomImage& image, const InspectOptions& options, VerifyResult& result) {
  std::vector<std::uint8_t> key;
  StderrDiagnostics diag;  // cartinfo's messages go straight to standard error
  if (!LoadKey(diag, options.settingsDir, options.keyDefines, KeySetting::Digest, key)) return false;
  // The tree only names the files of failing blocks; a damaged one has been
  // reported and fails the run, but every digest is still checked.
  result.treeOk = ReadRomTree(image, result.tree, result.treeProblem) || damaged(image.path, result.treeProblem);
  FileIndex files(result.tree);
  HmacSha1Context mac(key.data(), key.size());
  Verifier verifier{image, options, files, key, mac, {}};
  if (!result.treeOk) verifier.Add("file tree", false, "damaged, see the message above");
  verifier.Crcs();
  verifier.DigestTables();
  verifier.ModuleDigestsAndAreas();
  verifier.Signature();
  result.checks = std::move(verifier.checks);
  return true;
}

bool VerifyResult::ok() const {
  return std::all_of(checks.begin(), checks.end(), [](const VerifyCheck& c) { return c.ok; });
}

int VerifyCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  VerifyResult result;
  if (!OpenRomImage(rom, image) || !VerifyImage(image, options, result)) return kInspectFailed;
  if (options.json)
    PrintJson(result.checks, result.ok());
  else
    PrintText(result.checks);
  if (!FlushStandardOutput()) return kInspectFailed;
  return result.ok() ? kInspectOk : kInspectFailed;
}
