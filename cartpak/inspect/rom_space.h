// Where the space of an image goes: every area the header and the ROM file
// tree name (the header, the modules, the overlays, the tables, the banner,
// every file, the digest tables), the gaps between them, the padding after
// the last one and the free room up to the medium's capacity.
//
// Two views of the same bytes: the areas as a tree of totals (du: kinds,
// directories and their files), and the pieces, which tile [0, span) in
// offset order without overlap (the map).  Each byte of the image is counted
// once: where a crafted image lets two areas claim the same bytes, the area
// that starts first keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/rom_tree.h"

enum class AreaKind { Header, Module, Overlay, Table, Banner, Directory, File, Digest, Gap, Padding, Free };

// "header", "module", ... as du --json and the map's legend name them.
const char* AreaKindName(AreaKind kind);

constexpr std::uint32_t kNoArea = 0xFFFFFFFF;
constexpr const char* kRomHeaderAreaName = "ROM header";

struct SpaceArea {
  AreaKind kind;
  std::string path;              // a ROM path ("/data"), or the area's name ("banner")
  std::uint64_t bytes = 0;       // counted bytes, with those of every child
  std::uint32_t parent = kNoArea;
  std::vector<std::uint32_t> children;  // largest first
  std::uint32_t fileId = kNoArea;       // files and overlays
  bool claimed = false;                 // holds a range of its own (a group or a gap holds none)
  std::uint64_t start = 0, end = 0;     // that range
};

// A stretch of the image that one area holds.
struct SpacePiece {
  std::uint64_t start, end;
  std::uint32_t area;
};

struct RomSpace {
  std::uint64_t capacity = 0;    // from the header's capacity code (the image size when unknown)
  bool capacityKnown = false;
  std::string capacityName;      // "128M", or a note that the code is not known
  std::uint64_t imageSize = 0;
  std::vector<SpaceArea> areas;
  std::vector<std::uint32_t> top;     // the areas of the first level, largest first
  std::vector<SpacePiece> pieces;     // tile [0, max(capacity, imageSize))

  std::uint64_t used() const { return imageSize; }
  std::uint64_t free() const { return capacity > imageSize ? capacity - imageSize : 0; }
  std::uint64_t span() const { return capacity > imageSize ? capacity : imageSize; }
  // The share of the capacity in percent.
  double Percent(std::uint64_t bytes) const { return capacity == 0 ? 0.0 : 100.0 * double(bytes) / double(capacity); }
};

// The space of an image whose tree has been read; false with `problem`
// naming the area of the header that lies outside the file.
bool MeasureRomSpace(const RomImage& image, const RomTree& tree, RomSpace& space, std::string& problem);
// The tree and the space of an opened image; false after a message naming
// what is out of range.
bool ReadRomSpace(RomImage& image, RomTree& tree, RomSpace& space);
