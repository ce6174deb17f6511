// The processor sections: the host files of each processor's program, the
// overlay definitions read at the section's end, and the OVERLAYS items.
//
// The definitions file starts with 16 bytes about the static module, then the
// overlay names, each ended by a 0 byte; an empty name ends the list.  The
// overlay table must hold one 32-byte entry per overlay.  The LTD overlays are
// numbered after the base processor's own, so the base overlay list grows.
#include <string>

#include "driver/file_helpers.h"
#include "driver/messages.h"
#include "hostfs/paths.h"
#include "spec/spec_lexer.h"
#include "spec/spec_model.h"
#include "spec/spec_model_internal.h"

namespace {

constexpr const char* kArmNames[kArmCount] = {"Arm9", "Arm7"};

bool SetArmFile(SpecModel& model, OptText ArmSection::*field, const char* keyword, std::string path) {
  OptText& value = model.arm[model.currentArm].*field;
  if (value) return SpecReport("'%s' already specified", keyword);
  value = Slashes(path.c_str());
  return true;
}

void ReleaseOverlayData(ArmSection& section) {
  section.overlayDefsData.clear();
  section.overlayTableData.clear();
  section.overlayNameOffsets.clear();
}

// Offsets of the names after the 16-byte block; a name without its closing
// 0 byte is not counted.
std::vector<std::uint32_t> OverlayNameOffsets(const std::vector<std::uint8_t>& data, std::size_t size) {
  std::vector<std::uint32_t> offsets;
  std::size_t start = kOverlayDefsHeaderSize;
  for (std::size_t i = kOverlayDefsHeaderSize; i < size; ++i) {
    if (data[i] != 0) continue;
    if (i == start) break;
    offsets.push_back(static_cast<std::uint32_t>(start));
    start = i + 1;
  }
  return offsets;
}

bool ReadOverlayDefs(ArmSection& section) {
  const char* defsFile = section.overlayDefsFile->c_str();
  long long size = ReadWholeFile(defsFile, section.overlayDefsData);
  if (size < 0) return false;
  section.overlayNamesSize = static_cast<int>(size - static_cast<long long>(kOverlayDefsHeaderSize));
  if (section.overlayNamesSize < 0) {
    ReleaseOverlayData(section);
    return error("Unknow format '%s' as OverlayDefs", defsFile);
  }
  section.overlayNameOffsets = OverlayNameOffsets(section.overlayDefsData, static_cast<std::size_t>(size));
  section.overlayCount = static_cast<int>(section.overlayNameOffsets.size());
  trace("ArmGetOverlay %s  num=%d\n", defsFile, section.overlayCount);
  return true;
}

bool ReadOverlayTable(ArmSection& section, int arm) {
  if (!section.overlayTableFile) {
    ReleaseOverlayData(section);
    return error("Specified %d overlay(s), but 'OverlayTable' not specified in %s", section.overlayCount,
                 ArmName(arm));
  }
  long long size = ReadWholeFile(section.overlayTableFile->c_str(), section.overlayTableData);
  if (size < 0) {
    ReleaseOverlayData(section);
    return false;
  }
  if (static_cast<unsigned long long>(size) != section.overlayNameOffsets.size() * kOverlayTableEntrySize) {
    ReleaseOverlayData(section);
    return error("Unknow format '%s' as OverlayDefs in %s", section.overlayDefsFile->c_str(), ArmName(arm));
  }
  return true;
}

}  // namespace

const char* ArmName(int arm) { return kArmNames[arm == kArm7 ? kArm7 : kArm9]; }

std::string OverlayName(const ArmSection& section, int k) {
  return reinterpret_cast<const char*>(section.overlayDefsData.data() + section.overlayNameOffsets[k]);
}

bool ArmSectionBegin(SpecModel& model, int arm) {
  if (model.romSpecGiven) return error("Section '%s' not specified before RomSpec", ArmName(arm));
  if (model.arm[arm].given) return error("Section '%s' already specified", ArmName(arm));
  model.arm[arm].given = true;
  model.currentArm = arm;
  return true;
}

bool ArmStatic(SpecModel& model, std::string path) {
  return SetArmFile(model, &ArmSection::staticFile, "Static", std::move(path));
}

bool ArmOverlayDefs(SpecModel& model, std::string path) {
  return SetArmFile(model, &ArmSection::overlayDefsFile, "OverlayDefs", std::move(path));
}

bool ArmOverlayTable(SpecModel& model, std::string path) {
  return SetArmFile(model, &ArmSection::overlayTableFile, "OverlayTable", std::move(path));
}

bool ArmElf(SpecModel& model, std::string path) {
  return SetArmFile(model, &ArmSection::elfFile, "Elf", std::move(path));
}

bool ArmSectionEnd(SpecModel& model, int arm) {
  ArmSection& section = model.arm[arm];
  if (!section.staticFile) return error("'Static' not specified in section %s", ArmName(arm));
  if (!section.overlayDefsFile) return error("'OverlayDefs' not specified in %s", ArmName(arm));
  if (!ReadOverlayDefs(section)) return false;
  if (section.overlayCount == 0) return true;
  if (!ReadOverlayTable(section, arm)) return false;
  section.overlayDir = DirPart(section.overlayDefsFile->c_str());
  return true;
}

bool SegmentOverlays(SpecModel& model, int arm) {
  ArmSection& section = model.arm[arm];
  ArmSection& numbering = gBaseModel.arm[arm];  // the base processor numbers every overlay
  const int count = static_cast<int>(section.overlayNameOffsets.size());
  const std::string& dir = section.overlayDir.value_or(".");
  trace("SegmentOverlays Num = %d  Base = [%s]\n", count, dir.c_str());
  const int first = model.isLtd ? numbering.overlayCount : 0;
  numbering.overlayItems.resize(static_cast<std::size_t>(first + count));
  for (int k = 0; k < count; ++k) {
    std::string name = OverlayName(section, k);
    std::string itemName = dir + "/" + name;
    trace("SegmentOverlays %3d : base=%s  file=%s  buffer=%s\n", k, dir.c_str(), name.c_str(),
          itemName.c_str());
    RomItem* item = RomAddItem(model, std::move(itemName), KIND_OVERLAYS, arm);
    if (!item) return numbering.overlayItems.resize(static_cast<std::size_t>(first + k)), false;
    numbering.overlayItems[static_cast<std::size_t>(first + k)] = item;
  }
  if (model.isLtd) {
    numbering.overlayCount = first + count;
  } else if (count > 0) {
    SetSegmentSlot(model, KIND_OVERLAYS, arm, numbering.overlayItems[0]);
  }
  return true;
}

void OverlayCheck(SpecModel& base) {
  for (int arm : {kArm9, kArm7}) {
    ArmSection& section = base.arm[arm];
    if (section.overlayCount != 0 || !section.overlayTableFile) continue;
    trace("Warning: No overlay descriptions in '%s' for %s\n", NameOrStar(section.overlayDefsFile ? section.overlayDefsFile->c_str() : nullptr),
          ArmName(arm));
    trace("Warning: '%s' is ignored.\n", section.overlayTableFile->c_str());
    section.overlayTableFile.reset();
    if (RomItem* table = SegmentSlot(base, KIND_OVERLAYTABLE, arm)) RemoveItem(base, table);
  }
}

void DumpArmSections(const SpecModel& model) {
  for (int arm : {kArm9, kArm7}) {
    const ArmSection& section = model.arm[arm];
    trace("%s    :\n", ArmName(arm));
    if (section.staticFile) trace("                Static       %s\n", section.staticFile->c_str());
    if (section.overlayDefsFile) trace("                OverlayDefs  %s\n", section.overlayDefsFile->c_str());
    if (section.overlayTableFile) trace("                OverlayTable %s\n", section.overlayTableFile->c_str());
    if (section.elfFile) trace("                Elf          %s\n", section.elfFile->c_str());
  }
}
