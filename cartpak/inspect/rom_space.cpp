// Measuring the space of an image.  The header names the modules, tables,
// banner and digest tables; the tree names the files and overlays (already
// checked against the file by the tree reader).  Every claim is a range of
// the image; sorted by offset, the claims are swept once: the part of a claim
// that no earlier claim holds is its piece, what lies between claims is a
// gap, what follows the last claim is padding, and the room between the
// image's end and the capacity is free.  So the pieces tile the whole span
// and the totals add up to the image size, whatever the image claims.
#include "inspect/rom_space.h"

#include <algorithm>
#include <optional>

#include "format/header_fields.h"
#include "header/header_tables.h"
#include "inspect/header_fields.h"
#include "inspect/inspect_messages.h"
#include "romfs/layout.h"

namespace {
constexpr const char* kKindNames[] = {"header", "module",    "overlay", "table",   "banner", "directory",
                                      "file",   "digest",    "gap",     "padding", "free"};

struct Claim {
  std::uint64_t start, end;
  std::uint32_t area;
};

// A header area: where its offset and size fields put it.
struct HeaderArea {
  const char* name;
  AreaKind kind;
  HeaderField offset, size;
};
constexpr HeaderArea kHeaderAreas[] = {
    {"ARM9 static module", AreaKind::Module, hdr::arm9RomOffset, hdr::arm9Size},
    {"ARM7 static module", AreaKind::Module, hdr::arm7RomOffset, hdr::arm7Size},
    {"ARM9 limited static module", AreaKind::Module, hdr::arm9iRomOffset, hdr::arm9iSize},
    {"ARM7 limited static module", AreaKind::Module, hdr::arm7iRomOffset, hdr::arm7iSize},
    {"ARM9 overlay table", AreaKind::Table, hdr::arm9OverlayOffset, hdr::arm9OverlaySize},
    {"ARM7 overlay table", AreaKind::Table, hdr::arm7OverlayOffset, hdr::arm7OverlaySize},
    {"file name table", AreaKind::Table, hdr::fntOffset, hdr::fntSize},
    {"file allocation table", AreaKind::Table, hdr::fatOffset, hdr::fatSize},
    {"banner", AreaKind::Banner, hdr::bannerOffset, hdr::bannerSize},
};
constexpr HeaderArea kDigestTables[] = {
    {"digest1 table", AreaKind::Digest, hdr::digest1TableOffset, hdr::digest1TableSize},
    {"digest2 table", AreaKind::Digest, hdr::digest2TableOffset, hdr::digest2TableSize},
};

struct SpaceBuilder {
  const RomImage& image;
  const RomTree& tree;
  RomSpace& space;
  std::vector<Claim> claims;
  std::string problem;

  std::uint32_t Add(AreaKind kind, std::string path, std::uint32_t parent = kNoArea) {
    space.areas.push_back({kind, std::move(path), 0, parent, {}, kNoArea});
    return std::uint32_t(space.areas.size() - 1);
  }

  void Hold(std::uint32_t area, std::uint64_t start, std::uint64_t end) {
    space.areas[area].claimed = true, space.areas[area].start = start, space.areas[area].end = end;
    if (end > start) claims.push_back({start, end, area});
  }

  bool FromHeader(const HeaderArea& area, std::uint32_t parent = kNoArea) {
    std::uint32_t offset = image.word(area.offset), size = image.word(area.size);
    if (size == 0) return true;
    if (!image.Holds(offset, size)) return problem = area.name, false;
    Hold(Add(area.kind, area.name, parent), offset, std::uint64_t(offset) + size);
    return true;
  }

  void Headers() {
    std::uint32_t size = image.word(hdr::headerSize);
    if (size != kRomHeaderSize && size != kRomHeaderShortSize) size = std::uint32_t(image.header.size());
    Hold(Add(AreaKind::Header, kRomHeaderAreaName), 0, std::min<std::uint64_t>(size, image.file.Size()));
    // A card title's limited header ends where the Zeb digest area begins; a
    // NAND title has none (its Zeb area start field is 0).
    std::uint32_t zeb = image.word(hdr::zebDigestAreaOffset);
    if (image.word(hdr::zebAreaStart) != 0 && zeb >= kLimitedHeaderFileSize &&
        image.Holds(zeb - kLimitedHeaderFileSize, kLimitedHeaderFileSize))
      Hold(Add(AreaKind::Header, "limited header"), zeb - kLimitedHeaderFileSize, zeb);
  }

  void Overlays() {
    std::uint32_t group[2] = {kNoArea, kNoArea};
    for (const TreeOverlay& o : tree.overlays) {
      std::uint32_t& parent = group[o.arm == 9 ? 0 : 1];
      std::string arm = "ARM" + std::to_string(o.arm);
      if (parent == kNoArea) parent = Add(AreaKind::Overlay, arm + " overlays");
      std::uint32_t area = Add(AreaKind::Overlay, "overlay " + arm + " " + std::to_string(o.index), parent);
      space.areas[area].fileId = o.fileId;
      Hold(area, o.start, o.end);
    }
  }

  // Directories come in walk order, a parent before its children, so each
  // directory's area exists before those of its entries.
  void Files() {
    std::vector<std::uint32_t> directoryArea(tree.directories.size());
    for (std::uint32_t d = 0; d < tree.directories.size(); ++d)
      directoryArea[d] = Add(AreaKind::Directory, tree.directories[d].path,
                             d == 0 ? kNoArea : directoryArea[tree.directories[d].parent]);
    for (const TreeFile& f : tree.files) {
      std::uint32_t area = Add(AreaKind::File, tree.FilePath(f), directoryArea[f.directory]);
      space.areas[area].fileId = f.id;
      Hold(area, f.start, f.end);
    }
  }

  bool Tables() {
    for (const HeaderArea& area : kHeaderAreas)
      if (!FromHeader(area)) return false;
    std::uint32_t digests = Add(AreaKind::Digest, "digest tables");
    for (const HeaderArea& area : kDigestTables)
      if (!FromHeader(area, digests)) return false;
    return true;
  }

  // The sweep in offset order; each claim keeps what no earlier claim holds.
  void Sweep() {
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) { return a.start < b.start; });
    std::uint32_t gaps = Add(AreaKind::Gap, "alignment gaps");
    std::uint64_t covered = 0;
    for (const Claim& claim : claims) {
      if (claim.start > covered) Piece(gaps, covered, claim.start);
      if (claim.end > covered) Piece(claim.area, std::max(claim.start, covered), claim.end);
      covered = std::max(covered, claim.end);
    }
    if (covered < space.imageSize) Piece(Add(AreaKind::Padding, "padding"), covered, space.imageSize);
    if (space.capacity > space.imageSize) Piece(Add(AreaKind::Free, "free"), space.imageSize, space.capacity);
  }

  void Piece(std::uint32_t area, std::uint64_t start, std::uint64_t end) {
    space.pieces.push_back({start, end, area});
    space.areas[area].bytes += end - start;
  }

  // Totals up the tree (children come after their parents), links the
  // children largest first and keeps the first level's areas that hold bytes.
  void Totals() {
    for (std::uint32_t a = std::uint32_t(space.areas.size()); a-- > 0;)
      if (space.areas[a].parent != kNoArea) space.areas[space.areas[a].parent].bytes += space.areas[a].bytes;
    for (std::uint32_t a = 0; a < space.areas.size(); ++a) {
      std::uint32_t parent = space.areas[a].parent;
      if (parent != kNoArea)
        space.areas[parent].children.push_back(a);
      else if (space.areas[a].bytes > 0)
        space.top.push_back(a);
    }
    for (SpaceArea& area : space.areas) Largest(area.children);
    Largest(space.top);
  }

  void Largest(std::vector<std::uint32_t>& list) const {
    std::stable_sort(list.begin(), list.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return space.areas[a].bytes > space.areas[b].bytes; });
  }
};
}  // namespace

const char* AreaKindName(AreaKind kind) { return kKindNames[int(kind)]; }

bool MeasureRomSpace(const RomImage& image, const RomTree& tree, RomSpace& space, std::string& problem) {
  space = RomSpace{};
  space.imageSize = image.file.Size();
  std::optional<std::uint64_t> capacity = RomCapacity(std::uint8_t(image.word(hdr::romSize)));
  space.capacityKnown = capacity.has_value();
  space.capacity = capacity.value_or(space.imageSize);
  space.capacityName = capacity ? RomSizeName(std::uint8_t(image.word(hdr::romSize))) : "capacity code not known";
  SpaceBuilder builder{image, tree, space, {}, {}};
  builder.Headers();
  builder.Overlays();
  builder.Files();
  if (!builder.Tables()) return problem = builder.problem, false;
  builder.Sweep();
  builder.Totals();
  return true;
}

bool ReadRomSpace(RomImage& image, RomTree& tree, RomSpace& space) {
  std::string problem;
  if (!ReadRomTree(image, tree)) return false;
  return MeasureRomSpace(image, tree, space, problem) || damaged(image.path, problem);
}
