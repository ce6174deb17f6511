// The ROM layout.
//
// The image has two areas.  The MirdaRom area holds the base model's items
// that the base platform reads; the digest region follows it.  Behind that,
// on a 512 KiB boundary for game cards, stands the limited header, and then
// the ZebRom area with the LTD model's items and the base items put there.
//
// The digest region covers both areas, so its size depends on the length of
// the ZebRom area, which in turn starts behind the region.  The ZebRom area is
// therefore laid out twice: a sizing pass from offset 0 gives its length, and
// after the region and the limited header are placed the real pass gives the
// final offsets.  Each pass places items in list order: an item starts at the
// current offset (or at its required Offset, or at least at the area start
// plus its OffsetMin), aligned up, and the current offset moves behind it.
// Offsets are 32-bit; an item that would end past 4 GiB is refused.
#include "romfs/layout.h"

#include <sys/stat.h>

#include <string>

#include "base/bytes.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "base/phase_outputs.h"
#include "digest/digest_sizing.h"
#include "romfs/file_tree.h"

namespace {

constexpr const char* kMsgNoStatus = "Can't get status '%s'";
constexpr const char* kMsgNotRegular = "'%s' is not regular file";
constexpr const char* kMsgBannerSize = "ZEB application must be specified ZEB banner.";
constexpr const char* kMsgUnknownKind = "Unknown filetype '%s'";
constexpr const char* kMsgOffsetBackward =
    "'Offset' value is less than the current Offset. Can't set backward\n"
    "    Value:0x%08lx  Current:0x%08lx\n";
constexpr const char* kMsgLimitedHeaderSize = "RomHeaderLtd size.";
constexpr const char* kMsgNoZebArea = "ZEB-Ltd. area not exist.\n";
constexpr const char* kMsgTooLarge = "'%s' does not fit in a 4 GiB ROM image";
constexpr std::uint64_t kRomLimit = 0x100000000ull;

// Where the next item may start, and what OffsetMin values are counted from.
struct Cursor {
  std::uint32_t offset = 0;
  std::uint32_t areaStart = 0;
};

// A failure about an item's host file, with the system's reason when the
// failed call left one, followed by the statement that named it.
bool ItemFileError(Diagnostics& diag, const RomItem& item, const char* format, bool withReason = false) {
  if (withReason)
    systemError(diag, format, item.hostPath.c_str());
  else
    error(diag, format, item.hostPath.c_str());
  ShowFileOrigin(diag, item.hostPath);
  return false;
}

// A host file that must exist and be regular: its size and modification time.
// The side files this phase has written (name table, overlay tables) are
// still pending, and their pending files are what the image will hold.  A
// file the File statement's walk found is not asked again.
bool HostFileStatus(Diagnostics& diag, RomItem& item, const LayoutInputs& inputs, std::uint64_t& size) {
  if (!item.hostFacts) {
    const std::string path = inputs.sideFiles ? inputs.sideFiles->PendingPath(item.hostPath.c_str()) : item.hostPath.str();
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return ItemFileError(diag, item, kMsgNoStatus, true);
    if (!S_ISREG(status.st_mode)) return ItemFileError(diag, item, kMsgNotRegular);
    item.hostFacts = HostFileFacts{std::uint64_t(status.st_size), std::uint32_t(status.st_mtime)};
  }
  if (item.hostFacts->size >= kRomLimit) return error(diag, kMsgTooLarge, item.hostPath.c_str());
  size = item.hostFacts->size;
  item.hostTime = item.hostFacts->time;
  return true;
}

// The module parameter step scans the base model's static modules only.
bool ModuleParamsFound(const SpecModel& model, int arm, const ModuleParamOffsets& moduleParamOffset) {
  return !model.isLtd && moduleParamOffset[arm] != 0;
}

// A static module whose module parameters were found through the overlay
// definitions is placed without its footer: its size is the one the
// definitions record.
void ApplyStaticSize(Diagnostics& diag, const SpecModel& model, RomItem& item, const ModuleParamOffsets& moduleParamOffset) {
  if (!ModuleParamsFound(model, item.arm, moduleParamOffset)) return;
  const ArmSection& section = model.arm[item.arm];
  std::uint32_t reduced = OverlayDefsWord(section, kDefsStaticSize);
  trace(diag, "%s Static size reduced. %08x - > %08x  %d\n", item.arm == kArm9 ? "ARM9" : "ARM7",
        item.size, reduced, model.isLtd ? 1 : 0);
  item.size = reduced;
}

bool SizeHostItem(Diagnostics& diag, const SpecModel& model, RomItem& item, const LayoutInputs& inputs) {
  std::uint64_t size = 0;
  if (!HostFileStatus(diag, item, inputs, size)) return false;
  item.size = static_cast<std::uint32_t>(size);
  if (item.kind == KIND_STATIC && item.arm >= 0) ApplyStaticSize(diag, model, item, inputs.moduleParamOffset);
  if (item.kind == KIND_BANNER && item.size != kBannerFileSize) return ItemFileError(diag, item, kMsgBannerSize);
  return true;
}

bool SizeItem(Diagnostics& diag, const SpecModel& model, RomItem& item, const LayoutInputs& inputs) {
  switch (item.kind) {
    case KIND_ROMHEADER:
      item.size = inputs.headerSize;  // written once the header is complete
      return true;
    case KIND_FILE: case KIND_STATIC: case KIND_OVERLAYTABLE:
    case KIND_OVERLAYS: case KIND_FILENAME: case KIND_BANNER:
      return SizeHostItem(diag, model, item, inputs);
    case KIND_FILEALLOC:
      item.hostTime = 0;
      item.size = kFileAllocEntrySize * inputs.fileCount;
      return true;
    case KIND_ROMHEADER_LTD:
      return true;  // placed behind the digest region
    default:
      return error(diag, kMsgUnknownKind, item.hostPath.c_str());
  }
}

void ResolveFixed(Diagnostics& diag, const SpecModel& model, RomItem& item) {
  if (item.attributes.fixed == kFixedDefault)
    item.attributes.fixed = item.kind == KIND_FILE ? kFixedNo : kFixedYes;
  if (model.isLtd && item.kind == KIND_STATIC && item.arm == kArm9 &&
      item.attributes.fixed != kFixedYes) {
    item.attributes.fixed = kFixedYes;
    trace(diag, "force change ROM FIXED property : ARM9.Ltd static\n");
  }
}

bool PlaceItem(Diagnostics& diag, const SpecModel& model, RomItem& item, Cursor& cursor) {
  if (item.kind == KIND_ROMHEADER_LTD) return true;
  const ItemAttributes& a = item.attributes;
  if (a.offsetGiven) {
    if (a.offset < cursor.offset)
      return error(diag, kMsgOffsetBackward, static_cast<unsigned long>(a.offset),
                   static_cast<unsigned long>(cursor.offset));
    cursor.offset = a.offset;
  }
  std::uint64_t lowest = std::uint64_t{cursor.areaStart} + a.offsetMin;
  if (cursor.offset < lowest) {
    if (lowest >= kRomLimit) return error(diag, kMsgTooLarge, item.hostPath.c_str());
    cursor.offset = static_cast<std::uint32_t>(lowest);
  }
  std::uint64_t start = cursor.offset;
  if (a.align > 1 && start % a.align != 0) start += a.align - start % a.align;
  if (start + item.size >= kRomLimit) return error(diag, kMsgTooLarge, item.hostPath.c_str());
  item.romOffset = static_cast<std::uint32_t>(start);
  cursor.offset = item.romOffset + item.size;
  trace(diag, "RomOffset = %08x : %s\n", item.romOffset, item.hostPath.c_str());
  ResolveFixed(diag, model, item);
  return true;
}

bool InZebArea(const RomItem& item) { return item.attributes.put != 0; }

// Sizes every item of the model, then places the LTD model's items and the
// base model's MirdaRom items; the base ZebRom items wait for their area.
bool PlaceModel(Diagnostics& diag, SpecModel& model, Cursor& cursor, const LayoutInputs& inputs) {
  trace(diag, "FileSetOffset:\n");
  for (RomItem* item = model.first; item; item = item->next)
    if (!SizeItem(diag, model, *item, inputs)) return false;
  for (RomItem* item = model.first; item; item = item->next) {
    if (!model.isLtd && InZebArea(*item)) {
      trace(diag, "Throuth   = %08x : %s\n", cursor.offset, item->hostPath.c_str());
      continue;
    }
    if (!PlaceItem(diag, model, *item, cursor)) return false;
  }
  return true;
}

// The LTD model, then the base model's items of the ZebRom area.
bool PlaceZebArea(Diagnostics& diag, SpecModel& base, SpecModel& ltd, Cursor& cursor, const LayoutInputs& inputs) {
  if (!PlaceModel(diag, ltd, cursor, inputs)) return false;
  for (RomItem* item = base.first; item; item = item->next)
    if (InZebArea(*item) && !PlaceItem(diag, base, *item, cursor)) return false;
  return true;
}

bool PlaceLimitedHeader(Diagnostics& diag, SpecModel& base, SpecModel& ltd, const LayoutInputs& inputs, Cursor& cursor,
                        LayoutRecord& layout) {
  RomItem* header = ltd.segmentSlot[0][KIND_ROMHEADER_LTD];
  if (!header) return error(diag, kMsgLimitedHeaderSize);
  std::uint64_t size = 0;
  if (!HostFileStatus(diag, *header, inputs, size)) return false;
  std::uint32_t align = base.property.Digest1BlockSize;
  if (base.appendProperty.Media == kMediaNand) {
    header->size = 0;
  } else {
    if (size != kLimitedHeaderFileSize) return ItemFileError(diag, *header, kMsgLimitedHeaderSize);
    header->size = kLimitedHeaderFileSize;
    align = kLimitedHeaderAlign;
    trace(diag, "RomOffset@= %08x : %s\n", AlignUp(layout.mirdaRomEnd, align), header->hostPath.c_str());
  }
  std::uint64_t start = AlignUp(layout.mirdaRomEnd, align);
  if (start < layout.mirdaRomEnd || start + header->size >= kRomLimit)
    return error(diag, kMsgTooLarge, header->hostPath.c_str());
  header->romOffset = static_cast<std::uint32_t>(start);
  header->attributes.fixed = kFixedYes;
  layout.zebAreaStart = header->romOffset + header->size;
  layout.zebDigestTop = layout.zebAreaStart;
  cursor.areaStart = cursor.offset = layout.zebAreaStart;
  return true;
}

// Digest areas and region: the MirdaRom items from the ARM9 static module on,
// and the ZebRom area as long as the sizing pass found it.
bool SizeDigestRegion(Diagnostics& diag, const SpecModel& base, std::uint32_t zebLength, LayoutRecord& layout) {
  const std::uint32_t block = base.property.Digest1BlockSize;
  layout.zebDigestSize = AlignUp(zebLength, block);
  const RomItem* arm9 = base.segmentSlot[kArm9][KIND_STATIC];
  layout.mrdDigestTop = arm9 ? arm9->romOffset : 0;
  layout.mrdDigestSize = AlignUp(layout.mirdaItemsEnd, block) - layout.mrdDigestTop;
  if (!SizeDigestTables(diag, layout.mirdaItemsEnd, layout.zebDigestSize + layout.mrdDigestSize, block,
                        base.property.Digest2CoveredDigest1Num, layout.digestRegion))
    return false;
  std::uint64_t end = std::uint64_t{layout.digestRegion.end} + kDigestRegionGap;
  if (end >= kRomLimit) return error(diag, kMsgTooLarge, "digest region");
  layout.mirdaRomEnd = static_cast<std::uint32_t>(end);
  return true;
}

}  // namespace

std::optional<LayoutRecord> LayoutRom(Diagnostics& diag, SpecModel& base, SpecModel& ltd, const LayoutInputs& inputs) {
  LayoutRecord layout;
  Cursor cursor;
  if (!PlaceModel(diag, base, cursor, inputs)) return std::nullopt;
  layout.mirdaItemsEnd = cursor.offset;

  Cursor sizing;
  if (!PlaceZebArea(diag, base, ltd, sizing, inputs)) return std::nullopt;
  if (!SizeDigestRegion(diag, base, sizing.offset, layout)) return std::nullopt;

  if (!PlaceLimitedHeader(diag, base, ltd, inputs, cursor, layout) || !PlaceZebArea(diag, base, ltd, cursor, inputs))
    return std::nullopt;
  layout.zebAreaEnd = cursor.offset;
  trace(diag, "MRD digest area : TOP = %08x  SIZE = %08x\n", layout.mrdDigestTop, layout.mrdDigestSize);
  trace(diag, "ZEB digest area : TOP = %08x  SIZE = %08x\n", layout.zebDigestTop, layout.zebDigestSize);
  if (!(layout.zebAreaStart < layout.zebAreaEnd)) return error(diag, kMsgNoZebArea), std::nullopt;
  // The image ends on a digest block behind the ZebRom area; rounding up to it
  // must not wrap past 4 GiB (the sizing pass rounds a shorter length the same way).
  if (AlignUp(layout.zebAreaEnd, base.property.Digest1BlockSize) < layout.zebAreaEnd)
    return error(diag, kMsgTooLarge, "ZebRom area"), std::nullopt;
  return layout;
}
