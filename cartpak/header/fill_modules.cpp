// The header filling by topic: the modules.  Size limits of the static
// modules, their fields and header slots, the WRAM mapping, and the limited
// static modules.
#include "header/fill_header_steps.h"

#include <vector>

#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "header/header_tables.h"
#include "header/module_params.h"
#include "romfs/layout.h"

namespace {
constexpr const char* kStaticTooLarge = "%s module size (%lu) exceeds bootable max size (%d).";
constexpr const char* kMainRamReserved = "MAIN RAM ADDRESS must specify more than SYSTEM RESERVED AREA (0x%08x).";

// One size limit: ltd picks the limited or the base model, arm the processor section within it.
struct StaticLimit {
  const char* name;
  bool ltd;
  int arm;
  std::uint32_t max;
};
// The rows are checked from top to bottom, and the first module over its limit is the one
// reported.
constexpr StaticLimit kStaticLimits[] = {
    {"ARM9 Static", false, kArm9, kMaxArm9StaticSize},
    {"ARM7 Static", false, kArm7, kMaxArm7StaticSize},
    {"ARM9 Limited Static", true, kArm9, kMaxArm9LtdStaticSize},
    {"ARM7 Limited Static", true, kArm7, kMaxArm7LtdStaticSize},
};

// The header fields that one processor's module fills, so that ModuleFieldsStep can treat both
// processors in one loop.
struct ModuleFields {
  HeaderField entry, ram, size, word3, overlaySize, moduleParam;
};
// Indexed by processor number, so the rows must stay in the order of kArm9 and kArm7. Swapped rows
// would compile and put each module's values in the other's fields.
constexpr ModuleFields kModuleFields[kArmCount] = {
    {hdr::arm9EntryAddress, hdr::arm9RamAddress, hdr::arm9Size, hdr::arm9DefsWord3, hdr::arm9OverlaySize,
     hdr::arm9ModuleParamOffset},
    {hdr::arm7EntryAddress, hdr::arm7RamAddress, hdr::arm7Size, hdr::arm7DefsWord3, hdr::arm7OverlaySize,
     hdr::arm7ModuleParamOffset},
};
// Both slot tables are indexed by processor number as well and must keep the same order as
// kModuleFields.
constexpr HeaderField kStaticSlots[kArmCount] = {hdr::arm9RomOffset, hdr::arm7RomOffset};
constexpr HeaderField kOverlayTableSlots[kArmCount] = {hdr::arm9OverlayOffset, hdr::arm7OverlayOffset};
constexpr const char* kWramDirectIllegal = "WramMappingDirect file '%s' is illegal format.";
constexpr const char* kWramUnknown = "WramMapping '%s' is unknown.";
constexpr const char* kWramMissing = "\"WramMapping\" is need for ZEB.\n";
}  // namespace

bool ModuleLimitsStep(FillContext& c) {
  for (const StaticLimit& limit : kStaticLimits) {
    const SpecModel& model = limit.ltd ? c.ltd : c.base;
    std::uint32_t size = OverlayDefsWord(model.arm[limit.arm], kDefsStaticSize);
    if (size > limit.max)
      return error(c.diag, kStaticTooLarge, limit.name, static_cast<unsigned long>(size), static_cast<int>(limit.max));
  }
  auto ramAddress = static_cast<std::int32_t>(OverlayDefsWord(c.base.arm[kArm9], kDefsRamAddress));
  if (ramAddress < kMinArm9RamAddress) return error(c.diag, kMainRamReserved, static_cast<unsigned>(kMinArm9RamAddress));
  return true;
}

bool ModuleFieldsStep(FillContext& c) {
  RomHeaderImage& h = c.header;
  for (int arm = kArm9; arm < kArmCount; arm++) {
    const ArmSection& section = c.base.arm[arm];
    const ModuleFields& f = kModuleFields[arm];
    h.set(f.entry, OverlayDefsWord(section, kDefsEntryAddress));
    h.set(f.ram, OverlayDefsWord(section, kDefsRamAddress));
    h.set(f.size, OverlayDefsWord(section, kDefsStaticSize));
    h.set(f.word3, OverlayDefsWord(section, kDefsWord3));
    h.set(f.overlaySize, static_cast<std::uint32_t>(section.overlayCount) * kOverlayTableEntrySize);
    h.set(f.moduleParam, c.moduleParams.moduleParamOffset[arm]);
    SetHeaderSlot(c.base, KIND_STATIC, arm, kStaticSlots[arm]);
    SetHeaderSlot(c.base, KIND_OVERLAYTABLE, arm, kOverlayTableSlots[arm]);
  }
  h.set(hdr::fntSize, c.property().fileNameTableSize);
  h.set(hdr::fatSize, c.fileAllocEntries * kFileAllocEntrySize);
  SetHeaderSlot(c.base, KIND_FILENAME, -1, hdr::fntOffset);
  SetHeaderSlot(c.base, KIND_FILEALLOC, -1, hdr::fatOffset);
  SetHeaderSlot(c.base, KIND_BANNER, -1, hdr::bannerOffset);
  h.set(hdr::headerSize, static_cast<std::uint32_t>(h.size()));
  h.set(hdr::platformCode, c.run.platformCode);
  return true;
}

bool WramMappingStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.WramMappingDirect) {
    std::vector<std::uint8_t> file;
    const char* path = p.WramMappingDirect->c_str();
    const long long size = ReadWholeFile(c.diag, path, file);
    if (size != static_cast<long long>(kWramMappingSize)) {
      error(c.diag, kWramDirectIllegal, path);
      if (size >= 0) ShowFileOrigin(c.diag, path);  // an unreadable file has shown it already
      return false;
    }
    c.header.setBytes(hdr::wramMapping, file.data(), kWramMappingSize);
    return true;
  }
  if (!p.WramMapping) return error(c.diag, "%s", kWramMissing);
  std::optional<WramMappingRow> row = WramMappingByName(*p.WramMapping);
  if (!row) {
    error(c.diag, kWramUnknown, p.WramMapping->c_str());
    ShowFileOrigin(c.diag, *p.WramMapping);
    ShowValuesTaken(c.diag, "WramMapping", WramMappingNames());
    return false;
  }
  c.header.setBytes(hdr::wramMapping, row->data(), kWramMappingSize);
  return true;
}

bool LimitedModulesStep(FillContext& c) {
  const ArmSection& arm9 = c.ltd.arm[kArm9];
  const ArmSection& arm7 = c.ltd.arm[kArm7];
  c.header.set(hdr::arm9iRamAddress, OverlayDefsWord(arm9, kDefsRamAddress));
  // The size was already held against the limited maximum by ModuleLimitsStep.
  c.header.set(hdr::arm9iSize, OverlayDefsWord(arm9, kDefsStaticSize));
  c.header.set(hdr::arm7iRamAddress, OverlayDefsWord(arm7, kDefsRamAddress));
  // The ARM7 entry address goes into this field; for the ARM9 module only the address and size are
  // written.
  c.header.set(hdr::arm7iDefsWord1, OverlayDefsWord(arm7, kDefsEntryAddress));
  c.header.set(hdr::arm7iSize, OverlayDefsWord(arm7, kDefsStaticSize));
  // As with the base modules, the slot is recorded now and the ROM offset follows from the layout.
  // Here the items are looked up in the limited model.
  SetHeaderSlot(c.ltd, KIND_STATIC, kArm9, hdr::arm9iRomOffset);
  SetHeaderSlot(c.ltd, KIND_STATIC, kArm7, hdr::arm7iRomOffset);
  return true;
}
