// Turning the title's properties into the ROM header: FillHeader checks every
// property and fills the header in memory before the layout; CompleteHeader
// adds what the layout decided and writes the header file, once.
#pragma once

#include <cstdint>
#include <optional>

#include "base/diagnostics.h"

struct LayoutRecord;
struct ModuleParamRecord;
struct RomHeaderImage;
struct SpecModel;
class PhaseOutputs;

// What the filling takes from the run beside the spec.
struct HeaderRunInputs {
  unsigned char platformCode = 0;       // the selected platform
  bool warnSpeedTypeUndefined = false;  // -W
};

// Reads the template named by RomHeaderTemplate, fills it from both spec
// models, the module parameter scan and the file tree (`fileAllocEntries`
// entries of the file allocation table), sets the header slots of the items
// and returns the filled header.  The first failed check ends it with its
// message and nothing.
std::optional<RomHeaderImage> FillHeader(Diagnostics& diag, SpecModel& base, SpecModel& ltd,
                                         std::uint32_t fileAllocEntries, const ModuleParamRecord& moduleParams,
                                         const HeaderRunInputs& run);

// What the header completion takes from the layout and the digest region
// sizing; all ROM offsets or sizes.
struct HeaderLayout {
  std::uint32_t zebAreaStart = 0;          // first byte after the limited header
  std::uint32_t mrdDigestAreaOffset = 0;
  std::uint32_t mrdDigestAreaSize = 0;
  std::uint32_t zebDigestAreaOffset = 0;
  std::uint32_t zebDigestAreaSize = 0;
  std::uint32_t digest1TableOffset = 0;
  std::uint32_t digest1TableSize = 0;      // entries and zero filler
  std::uint32_t digest2TableOffset = 0;
  std::uint32_t digest2TableSize = 0;
  std::uint32_t digestRegionEnd = 0;       // first byte after the digest region
};

// Adds the banner size, the area boundaries and the digest layout to the
// filled header, writes it to the header file named by RomHeader and records
// the file's size and time on the ROMHEADER item.  The header file is a new
// output of the phase.
bool CompleteHeader(Diagnostics& diag, SpecModel& base, const HeaderLayout& layout, RomHeaderImage& header,
                    PhaseOutputs& outputs);
// What the header completion takes from the layout and its digest region.
HeaderLayout LayoutForHeader(const LayoutRecord& areas);
