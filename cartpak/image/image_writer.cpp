// The ROM image writer.  The list file reader drives it line by line: the H
// line loads the header into memory, F and P lines append bytes to the image
// (the ROM file's output) and fill allocation table entries and header
// words.  After the last line Finish() applies the extended platform's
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

// Members in this order so that the hasher (which waits for its jobs) goes
// first and the stream (which waits for its lent buffers) before the pool.
struct CopyPipeline {
  std::unique_ptr<WorkerPool> pool;
  ImageStream stream;
  std::unique_ptr<BlockHasher> hasher;
  DigestRange tables[2] = {};  // the digest tables, with a hasher
  CopyPipeline(OutputFile& rom, unsigned buffers, bool writeBehind) : stream(rom, buffers, writeBehind) {}
};

struct ImageWriter::State {
  State(Diagnostics& sink, OutputFile& rom, std::string listPath) : diag(sink), out(rom) {
    place.listPath = std::move(listPath);
  }
  Diagnostics& diag;                    // the run's sink
  OutputFile& out;                      // the ROM file
  ListPlace place;                      // for messages; the title directory
  RomHeaderImage header;                // from the H line; at least 0x3B8 bytes
  std::uint32_t headerSize = 0;         // bytes written back at offset 0
  std::vector<std::uint8_t> fat;        // file count x 8 bytes
  unsigned long fileCount = 0;
  std::uint64_t position = 0;           // current image position
  std::uint64_t fatPosition = 0;        // start of "*FILEALLOC", 0 until seen
  PickedModuleParams modules[2];
  std::unique_ptr<CopyPipeline> pipeline;  // what the image's bytes go through
  unsigned threads = 1;                 // worker threads of the copy and the read-ahead
  RunSettings settings;                 // the size rules' options (-F, -A, -S, -s, -V)
  std::string settingsDir;              // where the program's key files are
  const DefineTable* defines = nullptr; // the run's, which may name the digest key's file
  ImageSpecInputs spec;                 // empty unless a spec was parsed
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

using State = ImageWriter::State;

CopyPipeline& Pipeline(State& w) {
  if (!w.pipeline) {
    unsigned threads = w.threads;
    const bool threaded = threads > 1;
    unsigned buffers = threaded ? std::min(kMaxStreamBuffers, threads * kStreamBuffersPerThread) : 1;
    w.pipeline = std::make_unique<CopyPipeline>(w.out, buffers, threaded);
  }
  return *w.pipeline;
}

ImageStream& Stream(State& w) { return Pipeline(w).stream; }

// An extended platform's digest blocks, static modules and banner are hashed
// as they are written: on the workers, or with one thread on the writer's own
// thread right after each write, while the bytes are still in the cache, so
// the digest step reads none of them back.  Anything amiss (a block size no spec may set, a key that does
// not read) leaves the whole work, and its messages, to the digest step.
void StartCopyDigests(State& w) {
  const unsigned threads = w.threads;
  DigestPlan plan;
  std::vector<std::uint8_t> key;
  if (!w.header.isSet(hdr::extendedPlatform) ||
      !ReadDigestPlan(w.header.bytes.data(), plan) || !PeekKey(w.settingsDir, *w.defines, KeySetting::Digest, key))
    return;
  CopyPipeline& pipeline = Pipeline(w);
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
void DigestModulesFrom(State& w, std::uint64_t start) {
  if (!w.pipeline || !w.pipeline->hasher) return;
  CopyPipeline& pipeline = *w.pipeline;
  for (const ModuleDigest& module : ModuleDigests(w.header.bytes.data())) {
    const DigestRange& range = module.range;
    if (range.offset >= start && !range.Overlaps(pipeline.tables[0]) && !range.Overlaps(pipeline.tables[1]))
      pipeline.hasher->DigestWhole(range);
  }
}

// The header and the allocation table are written over their blocks after
// the copy; those blocks are left to the digest step.
void FinishCopyDigests(State& w, KnownBlockDigests& blockDigests) {
  BlockHasher* hasher = Pipeline(w).hasher.get();
  if (!hasher) return;
  hasher->Forget(0, w.headerSize);
  hasher->Forget(w.fatPosition, w.fat.size());
  hasher->Finish(blockDigests);
}
bool IsNandTitle(State& w) { return w.header.isSet(hdr::titleIdNand); }

void Framed(Diagnostics& diag, bool isError, std::initializer_list<std::string> lines) {
  auto say = [&diag, isError](const std::string& line) {
    if (isError) error(diag, "%s", line.c_str());
    else warning(diag, "%s", line.c_str());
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

ImageWriter::ImageWriter(Diagnostics& diag, OutputFile& rom, const char* listPath, unsigned threads,
                         const RunSettings& settings, const std::string& settingsDir, const DefineTable& defines,
                         ImageSpecInputs spec)
    : state_(new State(diag, rom, NameOrStar(listPath))) {
  state_->threads = threads;
  state_->settings = settings;
  state_->settingsDir = settingsDir;
  state_->defines = &defines;
  state_->spec = std::move(spec);
}

ImageWriter::~ImageWriter() = default;

Diagnostics& ImageWriter::diag() const { return state_->diag; }
ListPlace& ImageWriter::place() { return state_->place; }
std::uint64_t ImageWriter::position() const { return state_->position; }
unsigned ImageWriter::threads() const { return state_->threads; }
const ImageSpecInputs& ImageWriter::spec() const { return state_->spec; }
bool ImageWriter::HeaderLoaded() const { return !state_->header.bytes.empty(); }

// A header file is 0x4000 or 0x3B8 bytes, or exactly as long as its own size
// field says; the size field must not exceed the file, and the file must hold
// every field the finishing rules read.
bool ImageWriter::LoadHeader(const char* headerFile, unsigned long fileCount) {
  State& w = *state_;
  std::vector<std::uint8_t> bytes;
  long long read = ReadWholeFile(w.diag, headerFile, bytes, w.place.titleDirectory);
  if (read < 0) return false;
  std::size_t size = std::size_t(read);
  bytes.resize(size);
  RomHeaderImage header{std::move(bytes)};
  std::uint32_t field = header.get(hdr::headerSize);
  bool sizeAllowed = size == kRomHeaderSize || size == kRomHeaderShortSize || (field != 0 && size == field);
  if (!sizeAllowed || size < kRomHeaderShortSize || field > size) return error(w.diag, kMsgSizeUnmatched, headerFile);
  w.header = std::move(header);
  w.headerSize = field;
  w.fileCount = fileCount;
  w.fat.assign(fileCount * 8, 0);
  StartCopyDigests(w);
  return true;
}

void ImageWriter::RecordPlacement(std::uint64_t start, std::uint64_t end, unsigned long fileId,
                                  unsigned long headerSlot) {
  State& w = *state_;
  if (fileId <= 0xFFFE && fileId < w.fileCount) {
    StoreLe32(&w.fat[fileId * 8], std::uint32_t(start));
    StoreLe32(&w.fat[fileId * 8 + 4], std::uint32_t(end));
  }
  if (headerSlot <= 0xFFFE && headerSlot < w.headerSize / 4) {
    StoreLe32(w.header.bytes.data() + headerSlot * 4, std::uint32_t(start));
    DigestModulesFrom(w, start);
  }
}

namespace {
bool FillImageUpTo(State& w, std::uint64_t end, std::uint8_t byte) {
  if (end > w.position && Stream(w).Ok()) {
    Stream(w).Fill(byte, end - w.position);
    w.position = end;
  }
  return Stream(w).Ok();
}
}  // namespace

bool ImageWriter::FillUpTo(std::uint64_t end, std::uint8_t byte) { return FillImageUpTo(*state_, end, byte); }

bool ImageWriter::PlaceAllocationTable(const PlacedItem& item) {
  State& w = *state_;
  trace(w.diag, "FAT>>%08lx :%8ld : %s\n", (unsigned long)item.start, long(item.end - item.start),
        item.hostPath.c_str());
  w.fatPosition = item.start;
  return FillImageUpTo(w, item.end, item.padding);
}

namespace {
// The record sits where the static module's footer word (at its static size)
// says, framed by two magic words; a compression footer of 8 bytes may follow
// the compressed end.  Anything that does not hold leaves the record as it was.
void PickUpModuleParams(State& w, ModuleProcessor processor, CheckedFile& module) {
  const ImageSpecInputs::OverlayDefs& defs = w.spec.overlayDefs[processor];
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
  PickedModuleParams& kept = w.modules[processor];
  kept.record = found.record;
  std::uint32_t compressedEnd = LoadLe32(&found.record[kModuleParamCompressedStaticEnd]);
  if (compressedEnd == 0) return;
  std::uint64_t footerEnd = std::uint64_t(compressedEnd) - defs.ramAddress;
  if (std::uint64_t(compressedEnd) >= defs.ramAddress + 8ull)
    module.ReadAt(footerEnd - 8, kept.footer.data(), kept.footer.size());
}

bool IsStaticSlot(unsigned long slot) { return slot == kHeaderSlotArm9Static || slot == kHeaderSlotArm7Static; }

bool SizeChanged(State& w, const PlacedItem& item) {
  return error(w.diag, kMsgSizeChanged, item.hostPath.c_str(), w.place.listPath.c_str(), w.place.lineNumber);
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
bool OpenHostFile(State& w, const PlacedItem& item, int opened, CheckedFile& file) {
  const char* path = item.hostPath.c_str();
  const std::string below = PathBelow(w.place.titleDirectory, item.hostPath);
  const auto carried = w.spec.hostFiles.find(item.hostPath);
  if (carried != w.spec.hostFiles.end()) {
    if (opened >= 0) {
      file.AdoptKnownSize(opened, carried->second.size);
    } else if (!file.OpenKnownSize(below.c_str(), carried->second.size)) {
      return error(w.diag, kMsgCantReadFile, path);
    }
    return file.KeepsItsSize() || SizeChanged(w, item);
  }
  if (opened >= 0) ::close(opened);
  struct stat status;
  if (!PathStatusAt(w.diag, AT_FDCWD, below.c_str(), path, status) || ClassifyStatus(w.diag, path, status) != PathKind::RegularFile)
    return error(w.diag, kMsgNotRegular, path, w.place.listPath.c_str(), w.place.lineNumber);
  const std::uint64_t placed = item.end - item.start, size = std::uint64_t(status.st_size);
  if (size < placed || (size > placed && !IsStaticSlot(item.headerSlot))) return SizeChanged(w, item);
  if (std::uint32_t(status.st_mtime) != std::uint32_t(item.hostTime))
    warning(w.diag, kMsgChanged, path, w.place.listPath.c_str(), w.place.lineNumber);
  return file.OpenKnownSize(below.c_str(), size) || error(w.diag, kMsgCantReadFile, path);
}

void PickUpForSlot(State& w, const PlacedItem& item, CheckedFile& file) {
  if (item.headerSlot == kHeaderSlotArm9Static) {
    PickUpModuleParams(w, kModuleArm9, file);
    trace(w.diag, "ARM9:module_param=%08x\n", w.header.get(hdr::arm9ModuleParamOffset));
  } else if (item.headerSlot == kHeaderSlotArm7Static) {
    PickUpModuleParams(w, kModuleArm7, file);
    trace(w.diag, "ARM7:module_param=%08x\n", w.header.get(hdr::arm7ModuleParamOffset));
  }
}

// Reads the first `count` bytes of the file straight into the image stream.
bool CopyBytes(State& w, CheckedFile& file, const char* hostPath, std::uint64_t count) {
  ImageStream& stream = Stream(w);
  for (std::uint64_t done = 0; done < count && stream.Ok();) {
    std::size_t chunk = 0;
    std::uint8_t* room = stream.Room(std::size_t(std::min<std::uint64_t>(count - done, kCopyChunkSize)), chunk);
    if (!file.ReadAt(done, room, chunk)) return error(w.diag, kMsgCantReadFile, hostPath);
    stream.Commit(chunk);
    done += chunk;
    w.position += chunk;
  }
  return stream.Ok();
}
}  // namespace

void ImageWriter::PickUpModuleParams(ModuleProcessor processor, CheckedFile& module) {
  ::PickUpModuleParams(*state_, processor, module);
}

bool ImageWriter::CopyHostFile(const PlacedItem& item, int opened) {
  State& w = *state_;
  if (!FillImageUpTo(w, item.start, item.padding)) {
    if (opened >= 0) ::close(opened);
    return false;
  }
  CheckedFile file;
  if (!OpenHostFile(w, item, opened, file)) return false;
  trace(w.diag, "ROM>>%08lx :%8d : %s\n", (unsigned long)item.start, int(file.Size()), item.hostPath.c_str());
  PickUpForSlot(w, item, file);
  if (!CopyBytes(w, file, item.hostPath.c_str(), std::min(file.Size(), item.end - item.start)))
    return false;
  return FillImageUpTo(w, item.end, item.padding);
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
void SetFlagsAndEncryptionAreas(State& w) {
  w.header.setBit(hdr::titleFlagAlwaysSet, true);
  w.header.setBit(hdr::signedHeader, true);
  w.header.setBit(hdr::encryptedModules, true);
  std::uint32_t arm9iSize = w.header.get(hdr::arm9iSize);
  w.header.set(hdr::encArea1Offset, w.header.get(hdr::arm9iRomOffset));
  if (IsNandTitle(w)) {
    w.header.set(hdr::encArea1Size, RoundUp16(arm9iSize));
    w.header.set(hdr::encArea2Offset, w.header.get(hdr::arm7iRomOffset));
    w.header.set(hdr::encArea2Size, RoundUp16(w.header.get(hdr::arm7iSize)));
  } else {
    w.header.set(hdr::encArea1Size,
                  arm9iSize < kCardEncryptionLimit ? RoundUp16(arm9iSize) : kCardEncryptionLimit);
    w.header.set(hdr::encArea2Offset, 0);
    w.header.set(hdr::encArea2Size, 0);
  }
}

// A NAND title gets the smallest capacity code that exceeds its image.
// The spec's RomSize, when it named one, is replaced with a word: a user who
// asked for 256M should not find 4M in the header unawares.
void FitNandRomSize(State& w, std::uint64_t imageSize) {
  int code = 0;
  while (code < kRomSizeCodes - 1 && CapacityOf(code) <= imageSize) ++code;
  const std::uint32_t named = w.header.get(hdr::romSize);
  if (w.spec.romSizeGiven && named != std::uint32_t(code)) {
    warning(w.diag, kMsgNandRomSize, RomSizeName(std::uint8_t(named)), RomSizeName(std::uint8_t(code)),
            static_cast<unsigned long long>(imageSize));
    ShowFileOrigin(w.diag, RomSizeName(std::uint8_t(named)));
  }
  w.header.set(hdr::romSize, std::uint32_t(code));
  trace(w.diag, "RomSize changed to %s\n", RomSizeName(std::uint8_t(code)));
  std::uint64_t total = imageSize + w.header.get(hdr::publicSaveDataSize) +
                        w.header.get(hdr::privateSaveDataSize);
  if (total > kNandSizeLimit)
    Framed(w.diag, false, {Format("!!!! NAND APP size (%lubytes) exceeds limit (%dbytes)",
                          (unsigned long)total, int(kNandSizeLimit))});
}

void CropUsableSize(State& w, Capacity& size) {
  if (size.capacity <= kCroppingThreshold) return;
  for (const Cropping& cropping : kCroppings) {
    if (cropping.capacity == size.capacity) {
      size.usable = size.capacity - cropping.cut;
      return;
    }
  }
  warning(w.diag, kMsgCropUnsupported, long(size.capacity));
}

// Doubles the capacity (and raises the header's code) until `needed` fits.
void Expand(State& w, Capacity& size, std::uint64_t needed) {
  while (size.usable < needed) {
    size.capacity *= 2;
    size.usable *= 2;
    w.header.set(hdr::romSize, w.header.get(hdr::romSize) + 1);
  }
}

std::string ExpandingLine(const char* format, const Capacity& size) {
  return Format(format, long(size.capacity));
}

bool CheckImageFits(State& w, Capacity& size, std::uint64_t imageSize) {
  std::string line = Format("!!!! ROM IMAGE size (%ldbytes) exceeds 'RomSize' (%ldbytes)",
                            long(imageSize), long(size.usable));
  if (!w.settings.force) return Framed(w.diag, true, {line}), false;
  Expand(w, size, imageSize);
  Framed(w.diag, false, {line, ExpandingLine(kMsgExpandedOversize, size)});
  return true;
}

bool CheckSigncodeRoom(State& w, Capacity& size, std::uint64_t imageSize) {
  std::uint64_t room = std::uint64_t(w.settings.signcodeRoom);
  std::string free = Format("!!!! Free ROM space(%ldbytes) is less than signcode size(%ldbytes)",
                            long(size.usable - imageSize), long(room));
  if (!w.settings.force)
    return Framed(w.diag, true, {"!!!! No room to attach the signcode,", free}), false;
  Expand(w, size, imageSize + room);
  Framed(w.diag, false, {"!!!! No rom space to attach the signcode,", free, ExpandingLine(kMsgExpandedSigncode, size)});
  return true;
}

bool CheckSpeedType(State& w, const Capacity& size) {
  if (w.header.isSet(hdr::romSpeedDefaulted)) return true;
  if (w.spec.romSpeedTypeIndex != 0 || w.header.get(hdr::romSize) >= kFirstSpeedCapableRomSize)
    return true;
  std::string line = Format("!!!! Unsupported RomSize(%ldbytes) for the RomSpeedType(%s)",
                            long(size.capacity), w.spec.romSpeedType.c_str());
  Framed(w.diag, !w.settings.force, {line});
  return w.settings.force != 0;
}

// The capacity rules of a game card whose spec named a RomSize.
bool CheckCardSize(State& w, Capacity& size, std::uint64_t imageSize) {
  if (size.usable < imageSize) {
    if (!CheckImageFits(w, size, imageSize)) return false;
  } else if (imageSize + std::uint64_t(w.settings.signcodeRoom) > size.usable) {
    if (!CheckSigncodeRoom(w, size, imageSize)) return false;
  }
  return CheckSpeedType(w, size);
}

// The ARM9 module, its bss and its decompression growth must end below the
// start of the ARM7 module in memory.
bool CheckFootprint(State& w) {
  if (w.settings.skipFootprintCheck || w.header.get(hdr::arm9ModuleParamOffset) == 0) return true;
  const PickedModuleParams& arm9 = w.modules[kModuleArm9];
  std::uint32_t bssEnd = LoadLe32(&arm9.record[kModuleParamStaticBssEnd]);
  std::uint32_t compressedEnd = LoadLe32(&arm9.record[kModuleParamCompressedStaticEnd]);
  std::uint32_t growth = LoadLe32(&arm9.footer[4]);
  std::uint32_t bottom = compressedEnd + growth;
  std::uint32_t arm7Start = w.header.get(hdr::arm7RamAddress);
  trace(w.diag, "[ARM9] STATIC_BSS_END   = %08x\n", bssEnd);
  trace(w.diag, "[ARM9] COMPRESS_BOTTOM  = %08x = %08x + %08x\n", bottom, compressedEnd, growth);
  trace(w.diag, "[ARM7] STATIC_START     = %08x\n", arm7Start);
  if (bssEnd <= arm7Start && (compressedEnd == 0 || bottom <= arm7Start)) return true;
  std::string lines[] = {"!!!! Too large memory footprint in ARM9",
                         Format("!!!!    ARM9:STATIC_BSS_END = %08x", bssEnd),
                         Format("!!!!    ARM7:STATIC_START   = %08x\n", arm7Start)};
  if (!w.settings.force) return Framed(w.diag, true, {lines[0], lines[1], lines[2]}), false;
  Framed(w.diag, false, {lines[0], lines[1], lines[2], "!!!! Ignored..."});
  return true;
}

bool PadFooter(State& w, const Capacity& size) {
  if (!w.spec.romSizeGiven || !w.spec.romFootPadding) return true;
  if (size.usable > w.position &&
      !FillImageUpTo(w, size.usable, w.spec.paddingByte))
    return false;
  return size.capacity <= w.position || FillImageUpTo(w, size.capacity, 0xFF);
}

bool SetSecureAreaCrc(State& w) {
  long long n = SecureAreaLength(w.header.get(hdr::arm9RomOffset));
  if (n <= 0) return error(w.diag, kMsgStaticPlace, kSecureAreaEnd - 1);
  std::uint64_t offset = w.header.get(hdr::arm9RomOffset);
  std::vector<std::uint8_t> area(static_cast<std::size_t>(n));
  w.out.Seek(offset);
  w.out.Read(area.data(), area.size());
  if (!w.out.Ok()) return error(w.diag, kMsgStaticSmall, int(n));
  w.header.set(hdr::secureAreaCrc, Crc16(0xFFFF, area.data(), area.size()));
  return true;
}

bool WriteHeaderAndTable(State& w) {
  UpdateHeaderCrc(w.header);
  w.out.Seek(0);
  w.out.Write(w.header.bytes.data(), w.headerSize);
  if (w.fatPosition == 0) return error(w.diag, kMsgNoFat, w.place.listPath.c_str());
  w.out.Seek(w.fatPosition);
  w.out.Write(w.fat.data(), w.fat.size());
  return w.out.Ok();
}

// Size rules: a NAND title's code follows its image; a game card's capacity
// is cropped and, when the spec named a RomSize, checked.
bool ApplySizeRules(State& w, Capacity& size) {
  std::uint64_t imageSize = w.position;
  if (IsNandTitle(w)) {
    FitNandRomSize(w, imageSize);
    return true;
  }
  if (w.settings.toolVersion == 2) CropUsableSize(w, size);
  return !w.spec.romSizeGiven || CheckCardSize(w, size, imageSize);
}
}  // namespace

bool ImageWriter::Finish(KnownBlockDigests& blockDigests) {
  State& w = *state_;
  if (!HeaderLoaded()) return error(w.diag, kMsgNoFat, w.place.listPath.c_str());
  SetFlagsAndEncryptionAreas(w);
  Capacity size{CapacityOf(w.header.get(hdr::romSize)), 0};
  size.usable = size.capacity;
  if (!ApplySizeRules(w, size)) return false;
  w.header.set(hdr::romImageSize,
            std::uint32_t(w.settings.sizeShowsCapacity ? size.capacity : w.position));
  if (!CheckFootprint(w) || !PadFooter(w, size)) return false;
  Stream(w).Flush();
  // A failed write has been named; the checks that read the image back would
  // only add a false cause to it.
  if (!w.out.Ok() || !SetSecureAreaCrc(w) || !WriteHeaderAndTable(w)) return false;
  FinishCopyDigests(w, blockDigests);
  return true;
}
