// The ROM image writer.  The list file reader drives it line by line: the H
// line loads the header into memory, F and P lines append bytes to the image
// (the current output file) and fill allocation table entries and header
// words.  After the last line FinishImage() applies the extended platform's
// header rules, chooses or checks the capacity, pads the image when asked,
// computes both CRCs and writes the header and the allocation table in place.
//
// Host files are read straight into the image stream's buffers, which are
// written one megabyte at a time (with worker threads, behind the writer, so
// reading and writing overlap); fills go through the same buffers.  The
// buffers are also digested block by block (the block hasher: on the worker
// pool, or with one thread on the writer's thread), so the digest step need
// not read the image back.  The stream and the hasher hold a fixed
// number of buffers, so memory stays flat whatever the image size; the header
// and the allocation table are the only whole records held.
#include "image/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "base/bytes.h"
#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/run_records.h"
#include "base/run_settings.h"
#include "base/worker_pool.h"
#include "format/header_fields.h"
#include "format/module_param_record.h"
#include "header/header_tables.h"
#include "header/rom_header.h"
#include "hostfs/paths.h"
#include "image/image_stream.h"
#include "digest/block_digests.h"
#include "digest/digest_tables.h"
#include "security/keys.h"
#include "romspec/spec_model.h"

ImageWriterRecord gImageWriter;

// Members in this order so that the hasher (which waits for its jobs) goes
// first and the stream (which waits for its lent buffers) before the pool.
struct CopyPipeline {
  std::unique_ptr<WorkerPool> pool;
  ImageStream stream;
  std::unique_ptr<BlockHasher> hasher;
  DigestRange tables[2] = {};  // the digest tables, with a hasher
  CopyPipeline(unsigned buffers, bool writeBehind) : stream(buffers, writeBehind) {}
};

namespace {
constexpr const char* kMsgNotRegular = "'%s' is not regular file '%s' line:%d";
constexpr const char* kMsgChanged = "'%s' has changed in '%s' line:%d  Ignore.";
constexpr const char* kMsgSizeChanged = "'%s' has changed its size since the list phase, in '%s' line:%d";
constexpr const char* kMsgSizeUnmatched = "File size unmatched '%s'";
constexpr const char* kMsgNandRomSize =
    "RomSize %s is replaced by %s: a NAND title's size code follows its image (%llu bytes)";
constexpr const char* kMsgStaticPlace = "Main Static Module must be put on 0x00000000-0x%08x";
constexpr const char* kMsgStaticSmall = "Main static module is too small, must be >= %d Bytes";
constexpr const char* kMsgNoFat = "No *FILEALLOC region for FAT in %s";
constexpr const char* kMsgCropUnsupported =
    "!!!! ROM cropping is not supported for this rom size(%ldbytes)";
constexpr const char* kFrame = "!!!!";
// The last line of the oversize and the signcode expansion, spaced differently.
constexpr const char* kMsgExpandedOversize = "!!!!   Expanding... RomSize (%ld bytes)";
constexpr const char* kMsgExpandedSigncode = "!!!! Expanding... RomSize (%ld bytes)";

// Buffers in flight per worker thread, and a cap.  A worker hashes a buffer
// in about twice the time the writer takes to fill one, so a few buffers in
// flight keep every write going; more would only cost fresh pages (each one
// faulted in and zeroed once per run) and memory.
constexpr unsigned kStreamBuffersPerThread = 2;
constexpr unsigned kMaxStreamBuffers = 8;
constexpr std::uint32_t kHeaderSlotArm9Static = 0x08;
constexpr std::uint32_t kHeaderSlotArm7Static = 0x0C;
constexpr std::uint64_t kMinCapacity = 0x20000;
constexpr std::uint64_t kNandSizeLimit = 0x2000000;
constexpr std::uint32_t kCardEncryptionLimit = 0x4000;
constexpr int kFirstSpeedCapableRomSize = 7;  // "1TROM" needs "128M" or more

constexpr int kRomSizeCodes = 16;  // "1M" to "32G"

// Capacities whose usable part is cropped in list format 2, and the amount cut.
struct Cropping {
  std::uint64_t capacity;
  std::uint64_t cut;
};
constexpr Cropping kCroppings[] = {
    {0x8000000, 0x280000}, {0x10000000, 0x500000}, {0x20000000, 0xA60000}};
constexpr std::uint64_t kCroppingThreshold = 0x7FFFFFF;

RomHeaderImage& Hdr() { return gImageWriter.header; }

CopyPipeline& Pipeline() {
  if (!gImageWriter.pipeline) {
    unsigned threads = gImageWriter.threads;
    const bool threaded = threads > 1;
    unsigned buffers = threaded ? std::min(kMaxStreamBuffers, threads * kStreamBuffersPerThread) : 1;
    gImageWriter.pipeline = std::make_shared<CopyPipeline>(buffers, threaded);
  }
  return *gImageWriter.pipeline;
}

ImageStream& Stream() { return Pipeline().stream; }

// An extended platform's digest blocks, static modules and banner are hashed
// as they are written: on the workers, or with one thread on the writer's own
// thread right after each write, while the bytes are still in the cache, so
// the digest step reads none of them back.  Anything amiss (a block size no spec may set, a key that does
// not read) leaves the whole work, and its messages, to the digest step.
void StartCopyDigests() {
  const unsigned threads = gImageWriter.threads;
  DigestPlan plan;
  std::vector<std::uint8_t> key;
  if (!Hdr().isSet(hdr::extendedPlatform) ||
      !ReadDigestPlan(Hdr().bytes.data(), plan) || !PeekKey(KeySetting::Digest, key))
    return;
  CopyPipeline& pipeline = Pipeline();
  pipeline.pool = std::make_unique<WorkerPool>(threads);
  pipeline.hasher = std::make_unique<BlockHasher>(DigestAreasOf(plan), std::move(key), *pipeline.pool);
  pipeline.tables[0] = plan.table1;
  pipeline.tables[1] = plan.table2;
  pipeline.stream.HashWith(pipeline.hasher.get());
}

// A placement that sets a header slot may be where a static module or the
// banner starts: the ranges the header digests whole from the placed start on
// are digested as their bytes come.  The digest step writes the tables before
// it digests the limited modules, so a range overlapping a table is left to it.
void DigestModulesFrom(std::uint64_t start) {
  if (!gImageWriter.pipeline || !gImageWriter.pipeline->hasher) return;
  CopyPipeline& pipeline = *gImageWriter.pipeline;
  for (const ModuleDigest& module : ModuleDigests(Hdr().bytes.data())) {
    const DigestRange& range = module.range;
    if (range.offset >= start && !range.Overlaps(pipeline.tables[0]) && !range.Overlaps(pipeline.tables[1]))
      pipeline.hasher->DigestWhole(range);
  }
}

// The header and the allocation table are written over their blocks after
// the copy; those blocks are left to the digest step.
void FinishCopyDigests(KnownBlockDigests& blockDigests) {
  BlockHasher* hasher = Pipeline().hasher.get();
  if (!hasher) return;
  hasher->Forget(0, gImageWriter.headerSize);
  hasher->Forget(gImageWriter.fatPosition, gImageWriter.fat.size());
  hasher->Finish(blockDigests);
}
bool IsNandTitle() { return Hdr().isSet(hdr::titleIdNand); }

void Framed(bool isError, std::initializer_list<std::string> lines) {
  auto say = [isError](const std::string& line) {
    if (isError) error("%s", line.c_str());
    else warning("%s", line.c_str());
  };
  say(kFrame);
  for (const std::string& line : lines) say(line);
  say(kFrame);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}
}  // namespace

namespace {
const RecordReset kImageWriterReset([] { gImageWriter = ImageWriterRecord{}; });
}  // namespace

ImageSpecInputs ImageSpecInputsOf(const SpecModel& base, const SpecModel& ltd) {
  const PropertyBlock& property = base.property;
  ImageSpecInputs inputs;
  inputs.romSizeGiven = property.romSizeGiven != 0;
  inputs.romSpeedType = property.RomSpeedType.value_or("");
  inputs.romSpeedTypeIndex = property.romSpeedTypeIndex;
  inputs.romFootPadding = property.RomFootPadding != 0;
  inputs.paddingByte = base.attributes.padding;
  for (int arm : {kModuleArm9, kModuleArm7}) {
    const std::vector<std::uint8_t>& defs = base.arm[arm].overlayDefsData;
    if (defs.size() < kOverlayDefsHeaderSize) continue;
    inputs.overlayDefs[arm] = {true, LoadLe32(&defs[0]), LoadLe32(&defs[8])};
  }
  for (const SpecModel* model : {&base, &ltd})
    for (const RomItem* item = model->first; item; item = item->next)
      if (item->hostFacts) inputs.hostFiles.emplace(item->hostPath, *item->hostFacts);
  return inputs;
}

void PrepareImageWriter(const char* listPath, unsigned threads, const RunSettings& settings, ImageSpecInputs spec) {
  gImageWriter = ImageWriterRecord{};
  gImageWriter.threads = threads;
  gImageWriter.settings = settings;
  gImageWriter.spec = std::move(spec);
  gImageWriter.listPath = NameOrStar(listPath);
}

void WaitForImageWrites() {
  if (gImageWriter.pipeline) gImageWriter.pipeline->stream.Drain();
}

bool ImageHeaderLoaded() { return !gImageWriter.header.bytes.empty(); }

// A header file is 0x4000 or 0x3B8 bytes, or exactly as long as its own size
// field says; the size field must not exceed the file, and the file must hold
// every field the finishing rules read.
bool LoadImageHeader(const char* headerFile, unsigned long fileCount) {
  std::vector<std::uint8_t> bytes;
  long long read = ReadWholeFile(DefaultDiagnostics(), headerFile, bytes, gImageWriter.titleDirectory);
  if (read < 0) return false;
  std::size_t size = std::size_t(read);
  bytes.resize(size);
  RomHeaderImage header{std::move(bytes)};
  std::uint32_t field = header.get(hdr::headerSize);
  bool sizeAllowed = size == kRomHeaderSize || size == kRomHeaderShortSize || (field != 0 && size == field);
  if (!sizeAllowed || size < kRomHeaderShortSize || field > size) return error(kMsgSizeUnmatched, headerFile);
  gImageWriter.header = std::move(header);
  gImageWriter.headerSize = field;
  gImageWriter.fileCount = fileCount;
  gImageWriter.fat.assign(fileCount * 8, 0);
  StartCopyDigests();
  return true;
}

void RecordPlacement(std::uint64_t start, std::uint64_t end, unsigned long fileId,
                     unsigned long headerSlot) {
  if (fileId <= 0xFFFE && fileId < gImageWriter.fileCount) {
    StoreLe32(&gImageWriter.fat[fileId * 8], std::uint32_t(start));
    StoreLe32(&gImageWriter.fat[fileId * 8 + 4], std::uint32_t(end));
  }
  if (headerSlot <= 0xFFFE && headerSlot < gImageWriter.headerSize / 4) {
    StoreLe32(Hdr().bytes.data() + headerSlot * 4, std::uint32_t(start));
    DigestModulesFrom(start);
  }
}

bool FillImageUpTo(std::uint64_t end, std::uint8_t byte) {
  if (end > gImageWriter.position && Stream().Ok()) {
    Stream().Fill(byte, end - gImageWriter.position);
    gImageWriter.position = end;
  }
  return Stream().Ok();
}

bool PlaceAllocationTable(const PlacedItem& item) {
  trace("FAT>>%08lx :%8ld : %s\n", (unsigned long)item.start, long(item.end - item.start),
        item.hostPath.c_str());
  gImageWriter.fatPosition = item.start;
  return FillImageUpTo(item.end, item.padding);
}

// The record sits where the static module's footer word (at its static size)
// says, framed by two magic words; a compression footer of 8 bytes may follow
// the compressed end.  Anything that does not hold leaves the record as it was.
void PickUpModuleParams(ModuleProcessor processor, CheckedFile& module) {
  const ImageSpecInputs::OverlayDefs& defs = gImageWriter.spec.overlayDefs[processor];
  if (!defs.present || defs.staticSize % 4 != 0) return;
  std::uint8_t footer[8];
  if (!module.Contains(defs.staticSize, 12) || !module.ReadAt(defs.staticSize, footer, 8)) return;
  if (LoadLe32(footer) != kModuleFooterMagic) return;
  std::uint32_t recordOffset = LoadLe32(footer + kModuleFooterParamOffset);
  PickedModuleParams found;
  if (!module.ReadAt(recordOffset, found.record.data(), kModuleParamRecordSize)) return;
  if (LoadLe32(&found.record[kModuleParamMagicAt]) != kModuleParamMagic[0] ||
      LoadLe32(&found.record[kModuleParamMagicAt + 4]) != kModuleParamMagic[1])
    return;
  PickedModuleParams& kept = gImageWriter.modules[processor];
  kept.record = found.record;
  std::uint32_t compressedEnd = LoadLe32(&found.record[kModuleParamCompressedStaticEnd]);
  if (compressedEnd == 0) return;
  std::uint64_t footerEnd = std::uint64_t(compressedEnd) - defs.ramAddress;
  if (std::uint64_t(compressedEnd) >= defs.ramAddress + 8ull)
    module.ReadAt(footerEnd - 8, kept.footer.data(), kept.footer.size());
}

namespace {
bool IsStaticSlot(unsigned long slot) { return slot == kHeaderSlotArm9Static || slot == kHeaderSlotArm7Static; }

bool SizeChanged(const PlacedItem& item) {
  return error(kMsgSizeChanged, item.hostPath.c_str(), gImageWriter.listPath.c_str(), gImageWriter.lineNumber);
}

// Opens a host file with one look at the file system at most.  In build mode
// the list phase has just found the file regular and recorded its size and
// the time the list file holds, so it opens without another look, or takes
// the descriptor the read-ahead opened; a file named only by a list file is
// stat'ed once, before it is opened, so that nothing but a regular file is
// ever opened.
//
// A file whose size is not the one the list phase placed would be cut or
// padded out in the image, which would then verify with the wrong content:
// that is an error.  A static module may be longer than its placed part (its
// compression footer is left out).  A changed time alone stays a warning.
bool OpenHostFile(const PlacedItem& item, int opened, CheckedFile& file) {
  const char* path = item.hostPath.c_str();
  const std::string below = PathBelow(gImageWriter.titleDirectory, item.hostPath);
  const auto carried = gImageWriter.spec.hostFiles.find(item.hostPath);
  if (carried != gImageWriter.spec.hostFiles.end()) {
    if (opened >= 0) {
      file.AdoptKnownSize(opened, carried->second.size);
    } else if (!file.OpenKnownSize(below.c_str(), carried->second.size)) {
      return error(kMsgCantReadFile, path);
    }
    return file.KeepsItsSize() || SizeChanged(item);
  }
  if (opened >= 0) ::close(opened);
  struct stat status;
  if (!PathStatusAt(AT_FDCWD, below.c_str(), path, status) || ClassifyStatus(path, status) != PathKind::RegularFile)
    return error(kMsgNotRegular, path, gImageWriter.listPath.c_str(), gImageWriter.lineNumber);
  const std::uint64_t placed = item.end - item.start, size = std::uint64_t(status.st_size);
  if (size < placed || (size > placed && !IsStaticSlot(item.headerSlot))) return SizeChanged(item);
  if (std::uint32_t(status.st_mtime) != std::uint32_t(item.hostTime))
    warning(kMsgChanged, path, gImageWriter.listPath.c_str(), gImageWriter.lineNumber);
  return file.OpenKnownSize(below.c_str(), size) || error(kMsgCantReadFile, path);
}

void PickUpForSlot(const PlacedItem& item, CheckedFile& file) {
  if (item.headerSlot == kHeaderSlotArm9Static) {
    PickUpModuleParams(kModuleArm9, file);
    trace("ARM9:module_param=%08x\n", Hdr().get(hdr::arm9ModuleParamOffset));
  } else if (item.headerSlot == kHeaderSlotArm7Static) {
    PickUpModuleParams(kModuleArm7, file);
    trace("ARM7:module_param=%08x\n", Hdr().get(hdr::arm7ModuleParamOffset));
  }
}

// Reads the first `count` bytes of the file straight into the image stream.
bool CopyBytes(CheckedFile& file, const char* hostPath, std::uint64_t count) {
  ImageStream& stream = Stream();
  for (std::uint64_t done = 0; done < count && stream.Ok();) {
    std::size_t chunk = 0;
    std::uint8_t* room = stream.Room(std::size_t(std::min<std::uint64_t>(count - done, kCopyChunkSize)), chunk);
    if (!file.ReadAt(done, room, chunk)) return error(kMsgCantReadFile, hostPath);
    stream.Commit(chunk);
    done += chunk;
    gImageWriter.position += chunk;
  }
  return stream.Ok();
}
}  // namespace

bool CopyHostFile(const PlacedItem& item, int opened) {
  if (!FillImageUpTo(item.start, item.padding)) {
    if (opened >= 0) ::close(opened);
    return false;
  }
  CheckedFile file;
  if (!OpenHostFile(item, opened, file)) return false;
  trace("ROM>>%08lx :%8d : %s\n", (unsigned long)item.start, int(file.Size()), item.hostPath.c_str());
  PickUpForSlot(item, file);
  if (!CopyBytes(file, item.hostPath.c_str(), std::min(file.Size(), item.end - item.start)))
    return false;
  return FillImageUpTo(item.end, item.padding);
}

// ---- Finishing -------------------------------------------------------------

namespace {
struct Capacity {
  std::uint64_t capacity;
  std::uint64_t usable;
};

std::uint32_t RoundUp16(std::uint32_t n) { return (n + 15) & ~15u; }

// A damaged header may hold any code; the shift stays inside 64 bits.
std::uint64_t CapacityOf(std::uint32_t code) { return kMinCapacity << std::min<std::uint32_t>(code, 40); }

// Flags of the extended platform and the areas module encryption will cover.
void SetFlagsAndEncryptionAreas() {
  Hdr().setBit(hdr::titleFlagAlwaysSet, true);
  Hdr().setBit(hdr::signedHeader, true);
  Hdr().setBit(hdr::encryptedModules, true);
  std::uint32_t arm9iSize = Hdr().get(hdr::arm9iSize);
  Hdr().set(hdr::encArea1Offset, Hdr().get(hdr::arm9iRomOffset));
  if (IsNandTitle()) {
    Hdr().set(hdr::encArea1Size, RoundUp16(arm9iSize));
    Hdr().set(hdr::encArea2Offset, Hdr().get(hdr::arm7iRomOffset));
    Hdr().set(hdr::encArea2Size, RoundUp16(Hdr().get(hdr::arm7iSize)));
  } else {
    Hdr().set(hdr::encArea1Size,
                  arm9iSize < kCardEncryptionLimit ? RoundUp16(arm9iSize) : kCardEncryptionLimit);
    Hdr().set(hdr::encArea2Offset, 0);
    Hdr().set(hdr::encArea2Size, 0);
  }
}

// A NAND title gets the smallest capacity code that exceeds its image.
// The spec's RomSize, when it named one, is replaced with a word: a user who
// asked for 256M should not find 4M in the header unawares.
void FitNandRomSize(std::uint64_t imageSize) {
  int code = 0;
  while (code < kRomSizeCodes - 1 && CapacityOf(code) <= imageSize) ++code;
  const std::uint32_t named = Hdr().get(hdr::romSize);
  if (gImageWriter.spec.romSizeGiven && named != std::uint32_t(code)) {
    warning(kMsgNandRomSize, RomSizeName(std::uint8_t(named)), RomSizeName(std::uint8_t(code)),
            static_cast<unsigned long long>(imageSize));
    ShowFileOrigin(RomSizeName(std::uint8_t(named)));
  }
  Hdr().set(hdr::romSize, std::uint32_t(code));
  trace("RomSize changed to %s\n", RomSizeName(std::uint8_t(code)));
  std::uint64_t total = imageSize + Hdr().get(hdr::publicSaveDataSize) +
                        Hdr().get(hdr::privateSaveDataSize);
  if (total > kNandSizeLimit)
    Framed(false, {Format("!!!! NAND APP size (%lubytes) exceeds limit (%dbytes)",
                          (unsigned long)total, int(kNandSizeLimit))});
}

void CropUsableSize(Capacity& size) {
  if (size.capacity <= kCroppingThreshold) return;
  for (const Cropping& cropping : kCroppings) {
    if (cropping.capacity == size.capacity) {
      size.usable = size.capacity - cropping.cut;
      return;
    }
  }
  warning(kMsgCropUnsupported, long(size.capacity));
}

// Doubles the capacity (and raises the header's code) until `needed` fits.
void Expand(Capacity& size, std::uint64_t needed) {
  while (size.usable < needed) {
    size.capacity *= 2;
    size.usable *= 2;
    Hdr().set(hdr::romSize, Hdr().get(hdr::romSize) + 1);
  }
}

std::string ExpandingLine(const char* format, const Capacity& size) {
  return Format(format, long(size.capacity));
}

bool CheckImageFits(Capacity& size, std::uint64_t imageSize) {
  std::string line = Format("!!!! ROM IMAGE size (%ldbytes) exceeds 'RomSize' (%ldbytes)",
                            long(imageSize), long(size.usable));
  if (!gImageWriter.settings.force) return Framed(true, {line}), false;
  Expand(size, imageSize);
  Framed(false, {line, ExpandingLine(kMsgExpandedOversize, size)});
  return true;
}

bool CheckSigncodeRoom(Capacity& size, std::uint64_t imageSize) {
  std::uint64_t room = std::uint64_t(gImageWriter.settings.signcodeRoom);
  std::string free = Format("!!!! Free ROM space(%ldbytes) is less than signcode size(%ldbytes)",
                            long(size.usable - imageSize), long(room));
  if (!gImageWriter.settings.force)
    return Framed(true, {"!!!! No room to attach the signcode,", free}), false;
  Expand(size, imageSize + room);
  Framed(false, {"!!!! No rom space to attach the signcode,", free, ExpandingLine(kMsgExpandedSigncode, size)});
  return true;
}

bool CheckSpeedType(const Capacity& size) {
  if (Hdr().isSet(hdr::romSpeedDefaulted)) return true;
  if (gImageWriter.spec.romSpeedTypeIndex != 0 || Hdr().get(hdr::romSize) >= kFirstSpeedCapableRomSize)
    return true;
  std::string line = Format("!!!! Unsupported RomSize(%ldbytes) for the RomSpeedType(%s)",
                            long(size.capacity), gImageWriter.spec.romSpeedType.c_str());
  Framed(!gImageWriter.settings.force, {line});
  return gImageWriter.settings.force != 0;
}

// The capacity rules of a game card whose spec named a RomSize.
bool CheckCardSize(Capacity& size, std::uint64_t imageSize) {
  if (size.usable < imageSize) {
    if (!CheckImageFits(size, imageSize)) return false;
  } else if (imageSize + std::uint64_t(gImageWriter.settings.signcodeRoom) > size.usable) {
    if (!CheckSigncodeRoom(size, imageSize)) return false;
  }
  return CheckSpeedType(size);
}

// The ARM9 module, its bss and its decompression growth must end below the
// start of the ARM7 module in memory.
bool CheckFootprint() {
  if (gImageWriter.settings.skipFootprintCheck || Hdr().get(hdr::arm9ModuleParamOffset) == 0) return true;
  const PickedModuleParams& arm9 = gImageWriter.modules[kModuleArm9];
  std::uint32_t bssEnd = LoadLe32(&arm9.record[kModuleParamStaticBssEnd]);
  std::uint32_t compressedEnd = LoadLe32(&arm9.record[kModuleParamCompressedStaticEnd]);
  std::uint32_t growth = LoadLe32(&arm9.footer[4]);
  std::uint32_t bottom = compressedEnd + growth;
  std::uint32_t arm7Start = Hdr().get(hdr::arm7RamAddress);
  trace("[ARM9] STATIC_BSS_END   = %08x\n", bssEnd);
  trace("[ARM9] COMPRESS_BOTTOM  = %08x = %08x + %08x\n", bottom, compressedEnd, growth);
  trace("[ARM7] STATIC_START     = %08x\n", arm7Start);
  if (bssEnd <= arm7Start && (compressedEnd == 0 || bottom <= arm7Start)) return true;
  std::string lines[] = {"!!!! Too large memory footprint in ARM9",
                         Format("!!!!    ARM9:STATIC_BSS_END = %08x", bssEnd),
                         Format("!!!!    ARM7:STATIC_START   = %08x\n", arm7Start)};
  if (!gImageWriter.settings.force) return Framed(true, {lines[0], lines[1], lines[2]}), false;
  Framed(false, {lines[0], lines[1], lines[2], "!!!! Ignored..."});
  return true;
}

bool PadFooter(const Capacity& size) {
  if (!gImageWriter.spec.romSizeGiven || !gImageWriter.spec.romFootPadding) return true;
  if (size.usable > gImageWriter.position &&
      !FillImageUpTo(size.usable, gImageWriter.spec.paddingByte))
    return false;
  return size.capacity <= gImageWriter.position || FillImageUpTo(size.capacity, 0xFF);
}

bool SetSecureAreaCrc() {
  long long n = SecureAreaLength(Hdr().get(hdr::arm9RomOffset));
  if (n <= 0) return error(kMsgStaticPlace, kSecureAreaEnd - 1);
  std::uint64_t offset = Hdr().get(hdr::arm9RomOffset);
  std::vector<std::uint8_t> area(static_cast<std::size_t>(n));
  OutputSeek(offset);
  OutputRead(area.data(), area.size());
  if (!OutputOk()) return error(kMsgStaticSmall, int(n));
  Hdr().set(hdr::secureAreaCrc, Crc16(0xFFFF, area.data(), area.size()));
  return true;
}

bool WriteHeaderAndTable() {
  UpdateHeaderCrc(gImageWriter.header);
  OutputSeek(0);
  OutputWrite(Hdr().bytes.data(), gImageWriter.headerSize);
  if (gImageWriter.fatPosition == 0) return error(kMsgNoFat, gImageWriter.listPath.c_str());
  OutputSeek(gImageWriter.fatPosition);
  OutputWrite(gImageWriter.fat.data(), gImageWriter.fat.size());
  return OutputOk();
}

// Size rules: a NAND title's code follows its image; a game card's capacity
// is cropped and, when the spec named a RomSize, checked.
bool ApplySizeRules(Capacity& size) {
  std::uint64_t imageSize = gImageWriter.position;
  if (IsNandTitle()) {
    FitNandRomSize(imageSize);
    return true;
  }
  if (gImageWriter.settings.toolVersion == 2) CropUsableSize(size);
  return !gImageWriter.spec.romSizeGiven || CheckCardSize(size, imageSize);
}
}  // namespace

namespace {
bool FinishImageSteps(KnownBlockDigests& blockDigests) {
  if (!ImageHeaderLoaded()) return error(kMsgNoFat, gImageWriter.listPath.c_str());
  SetFlagsAndEncryptionAreas();
  Capacity size{CapacityOf(Hdr().get(hdr::romSize)), 0};
  size.usable = size.capacity;
  if (!ApplySizeRules(size)) return false;
  Hdr().set(hdr::romImageSize,
            std::uint32_t(gImageWriter.settings.sizeShowsCapacity ? size.capacity : gImageWriter.position));
  if (!CheckFootprint() || !PadFooter(size)) return false;
  Stream().Flush();
  // A failed write has been named; the checks that read the image back would
  // only add a false cause to it.
  if (!OutputOk() || !SetSecureAreaCrc() || !WriteHeaderAndTable()) return false;
  FinishCopyDigests(blockDigests);
  return true;
}
}  // namespace

bool FinishImage(KnownBlockDigests& blockDigests) {
  const bool finished = FinishImageSteps(blockDigests);
  WaitForImageWrites();
  return finished;
}
