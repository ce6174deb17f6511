// Turning the title's properties into the ROM header: FillHeader checks every
// property and writes the header file before the layout; CompleteHeader adds
// what the layout decided and writes it again.
#pragma once

#include <cstdint>

struct LayoutRecord;
struct ModuleParamRecord;
struct SpecModel;

// Reads the template named by RomHeaderTemplate, fills it from both spec
// models, the module parameter scan and the file tree (`fileAllocEntries`
// entries of the file allocation table), sets the header slots of the items
// and writes the header file named by RomHeader.  The first failed check ends
// it with its message, and no header file is written then.
bool FillHeader(SpecModel& base, SpecModel& ltd, std::uint32_t fileAllocEntries,
                const ModuleParamRecord& moduleParams);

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

// Reads the header file again, adds the banner size, the area boundaries and
// the digest layout, writes it back and records its size on the ROMHEADER item.
bool CompleteHeader(SpecModel& base, const HeaderLayout& layout);
// What the header completion takes from the layout and its digest region.
HeaderLayout LayoutForHeader(const LayoutRecord& areas);
