// The ROM layout: size and ROM offset of every item of both spec models, the
// digest region, the limited header and the areas of the image.
#pragma once

#include <cstdint>
#include <optional>

#include "base/diagnostics.h"
#include "digest/digest_sizing.h"
#include "format/rom_tables.h"
#include "romspec/spec_model.h"

constexpr std::uint32_t kBannerFileSize = 9152;
constexpr std::uint32_t kLimitedHeaderFileSize = 0x3000;
constexpr std::uint32_t kLimitedHeaderAlign = 0x80000;   // game cards only
constexpr std::uint32_t kDigestRegionGap = 512;          // between the digest region and the limited header

// Made by LayoutRom; read by the header completion, the list file writer and
// (through the header) the digest step.  All values are ROM offsets or sizes.
class PhaseOutputs;

struct LayoutRecord {
  std::uint32_t mirdaItemsEnd = 0;   // end of the last MirdaRom item
  std::uint32_t mirdaRomEnd = 0;     // end of the digest region plus 512 bytes
  std::uint32_t mrdDigestTop = 0;    // the base ARM9 static module
  std::uint32_t mrdDigestSize = 0;
  std::uint32_t zebDigestTop = 0;    // the ZebRom area start
  std::uint32_t zebDigestSize = 0;
  std::uint32_t zebAreaStart = 0;    // first byte after the limited header
  std::uint32_t zebAreaEnd = 0;
  DigestRegion digestRegion;         // sized on the way
};

// The module parameter scan's finding for each base static module (indexed by
// processor): the offset of its record, 0 when the module has none.  A static
// module with a record is placed at the size its overlay definitions give.
using ModuleParamOffsets = std::uint32_t[kArmCount];

// What the layout takes from the steps before it.
struct LayoutInputs {
  const ModuleParamOffsets& moduleParamOffset;  // the module parameter scan
  std::uint32_t fileCount;                      // the file tree: file allocation entries
  std::uint32_t headerSize;                     // the filled header, written after the layout
  const PhaseOutputs* sideFiles = nullptr;      // the phase's side files written so far, still pending
};

// Lays out both models and returns the layout (the digest region is sized on
// the way); nothing after the failing check's message.
std::optional<LayoutRecord> LayoutRom(Diagnostics& diag, SpecModel& base, SpecModel& ltd, const LayoutInputs& inputs);
