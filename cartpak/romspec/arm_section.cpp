// The processor sections: the host files of each processor's program, the
// overlay definitions read at the section's end, and the OVERLAYS items.
//
// The definitions file starts with 16 bytes about the static module, then the
// overlay names, each ended by a 0 byte; an empty name ends the list.  The
// overlay table must hold one 32-byte entry per overlay.  The LTD overlays are
// numbered after the base processor's own, so the base overlay list grows.
//
// The list phase writes the base table back grown by the LTD table's entries,
// so a base table may also come with whole entries behind its own: they are
// dropped (the list phase builds them again from the LTD table) once their
// number matches the LTD overlays.
#include <string>

#include "base/bytes.h"
#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "hostfs/paths.h"
#include "romspec/spec_position.h"
#include "romspec/spec_model.h"
#include "romspec/spec_model_internal.h"

namespace {

constexpr const char* kArmNames[kArmCount] = {"Arm9", "Arm7"};
constexpr const char* kUnknownTableFormat = "Unknow format '%s' as OverlayDefs in %s";
// The line beside it: the table is what has the wrong size.
constexpr const char* kTableSize = "  (the overlay table '%s' holds %lld bytes; the %zu overlay(s) of '%s' need %lld)\n";
constexpr const char* kAppendedEntries =
    "  (the overlay table '%s' holds %d entries after its own; the LTD section has %d overlay(s))\n";

bool SetArmFile(Diagnostics& diag, SpecModel& model, const SpecPosition& at, OptText ArmSection::*field, const char* keyword, std::string path) {
  OptText& value = model.arm[model.currentArm].*field;
  if (value) return SpecReport(diag, at, "'%s' already specified", keyword);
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

bool ReadOverlayDefs(Diagnostics& diag, ArmSection& section) {
  const char* defsFile = section.overlayDefsFile->c_str();
  long long size = ReadWholeFile(diag, defsFile, section.overlayDefsData);
  if (size < 0) return false;
  section.overlayNamesSize = static_cast<int>(size - static_cast<long long>(kOverlayDefsHeaderSize));
  if (section.overlayNamesSize < 0) {
    ReleaseOverlayData(section);
    error(diag, "Unknow format '%s' as OverlayDefs", defsFile);
    ShowFileOrigin(diag, defsFile);
    return false;
  }
  section.overlayNameOffsets = OverlayNameOffsets(section.overlayDefsData, static_cast<std::size_t>(size));
  section.overlayCount = static_cast<int>(section.overlayNameOffsets.size());
  trace(diag, "ArmGetOverlay %s  num=%d\n", defsFile, section.overlayCount);
  return true;
}

// Entries of a table of `size` bytes behind the first `count`; -1 when the
// size is not `count` entries followed by whole entries.
long long AppendedEntries(long long size, std::size_t count) {
  const long long own = static_cast<long long>(count * kOverlayTableEntrySize);
  const long long rest = size - own;
  if (rest < 0 || rest % static_cast<long long>(kOverlayTableEntrySize) != 0) return -1;
  return rest / static_cast<long long>(kOverlayTableEntrySize);
}

// Keeps the section's own entries (and the closing 0 of a whole-file read).
void DropAppendedEntries(ArmSection& section, long long appended) {
  section.appendedTableEntries = static_cast<int>(appended);
  section.overlayTableData.resize(section.overlayNameOffsets.size() * kOverlayTableEntrySize);
  section.overlayTableData.push_back(0);
}

bool ReadOverlayTable(Diagnostics& diag, ArmSection& section, int arm, bool mayHaveAppended) {
  if (!section.overlayTableFile) {
    ReleaseOverlayData(section);
    return error(diag, "Specified %d overlay(s), but 'OverlayTable' not specified in %s", section.overlayCount,
                 ArmName(arm));
  }
  long long size = ReadWholeFile(diag, section.overlayTableFile->c_str(), section.overlayTableData);
  if (size < 0) {
    ReleaseOverlayData(section);
    return false;
  }
  const long long appended = AppendedEntries(size, section.overlayNameOffsets.size());
  if (appended < 0 || (appended > 0 && !mayHaveAppended)) {
    const std::size_t count = section.overlayNameOffsets.size();
    ReleaseOverlayData(section);
    error(diag, kUnknownTableFormat, section.overlayDefsFile->c_str(), ArmName(arm));
    message(diag, kTableSize, section.overlayTableFile->c_str(), size, count, section.overlayDefsFile->c_str(),
            static_cast<long long>(count * kOverlayTableEntrySize));
    ShowFileOrigin(diag, *section.overlayTableFile);
    return false;
  }
  if (appended > 0) DropAppendedEntries(section, appended);
  return true;
}

}  // namespace

const char* ArmName(int arm) { return kArmNames[arm == kArm7 ? kArm7 : kArm9]; }

std::uint32_t OverlayDefsWord(const ArmSection& section, int word) {
  const std::size_t at = word * sizeof(std::uint32_t);
  if (section.overlayDefsData.size() < at + sizeof(std::uint32_t)) return 0;
  return LoadLe32(section.overlayDefsData.data() + at);
}

std::string OverlayName(const ArmSection& section, int k) {
  return reinterpret_cast<const char*>(section.overlayDefsData.data() + section.overlayNameOffsets[k]);
}

bool ArmSectionBegin(Diagnostics& diag, SpecModel& model, int arm) {
  if (model.romSpecGiven) return error(diag, "Section '%s' not specified before RomSpec", ArmName(arm));
  if (model.arm[arm].given) return error(diag, "Section '%s' already specified", ArmName(arm));
  model.arm[arm].given = true;
  model.currentArm = arm;
  return true;
}

bool ArmStatic(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path) {
  return SetArmFile(diag, model, at, &ArmSection::staticFile, "Static", std::move(path));
}

bool ArmOverlayDefs(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path) {
  return SetArmFile(diag, model, at, &ArmSection::overlayDefsFile, "OverlayDefs", std::move(path));
}

bool ArmOverlayTable(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path) {
  return SetArmFile(diag, model, at, &ArmSection::overlayTableFile, "OverlayTable", std::move(path));
}

bool ArmElf(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path) {
  return SetArmFile(diag, model, at, &ArmSection::elfFile, "Elf", std::move(path));
}

bool ArmSectionEnd(Diagnostics& diag, SpecModel& model, int arm) {
  ArmSection& section = model.arm[arm];
  if (!section.staticFile) return error(diag, "'Static' not specified in section %s", ArmName(arm));
  if (!section.overlayDefsFile) return error(diag, "'OverlayDefs' not specified in %s", ArmName(arm));
  if (!ReadOverlayDefs(diag, section)) return false;
  if (section.overlayCount == 0) return true;
  if (!ReadOverlayTable(diag, section, arm, !model.isLtd)) return false;
  section.overlayDir = DirPart(section.overlayDefsFile->c_str());
  return true;
}

bool SegmentOverlays(Diagnostics& diag, SpecModel& model, SpecModel& base, int arm) {
  ArmSection& section = model.arm[arm];
  ArmSection& numbering = base.arm[arm];  // the base processor numbers every overlay
  const int count = static_cast<int>(section.overlayNameOffsets.size());
  const std::string& dir = section.overlayDir.value_or(".");
  trace(diag, "SegmentOverlays Num = %d  Base = [%s]\n", count, dir.c_str());
  const int first = model.isLtd ? numbering.overlayCount : 0;
  numbering.overlayItems.resize(static_cast<std::size_t>(first + count));
  for (int k = 0; k < count; ++k) {
    std::string name = OverlayName(section, k);
    std::string itemName = dir + "/" + name;
    diag.Origins().NoteDerived(itemName, *section.overlayDefsFile);
    trace(diag, "SegmentOverlays %3d : base=%s  file=%s  buffer=%s\n", k, dir.c_str(), name.c_str(),
          itemName.c_str());
    RomItem* item = RomAddItem(diag, model, std::move(itemName), KIND_OVERLAYS, arm);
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

bool CheckAppendedTableEntries(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd) {
  for (int arm : {kArm9, kArm7}) {
    const ArmSection& section = base.arm[arm];
    if (section.appendedTableEntries == 0 || section.appendedTableEntries == ltd.arm[arm].overlayCount) continue;
    error(diag, kUnknownTableFormat, section.overlayDefsFile->c_str(), ArmName(arm));
    message(diag, kAppendedEntries, section.overlayTableFile->c_str(), section.appendedTableEntries,
            ltd.arm[arm].overlayCount);
    ShowFileOrigin(diag, *section.overlayTableFile);
    return false;
  }
  return true;
}

void OverlayCheck(Diagnostics& diag, SpecModel& base) {
  for (int arm : {kArm9, kArm7}) {
    ArmSection& section = base.arm[arm];
    if (section.overlayCount != 0 || !section.overlayTableFile) continue;
    trace(diag, "Warning: No overlay descriptions in '%s' for %s\n", NameOrStar(section.overlayDefsFile ? section.overlayDefsFile->c_str() : nullptr),
          ArmName(arm));
    trace(diag, "Warning: '%s' is ignored.\n", section.overlayTableFile->c_str());
    section.overlayTableFile.reset();
    section.overlayTableOutput.reset();
    if (RomItem* table = SegmentSlot(base, KIND_OVERLAYTABLE, arm)) RemoveItem(base, table);
  }
}

void DumpArmSections(Diagnostics& diag, const SpecModel& model) {
  for (int arm : {kArm9, kArm7}) {
    const ArmSection& section = model.arm[arm];
    trace(diag, "%s    :\n", ArmName(arm));
    if (section.staticFile) trace(diag, "                Static       %s\n", section.staticFile->c_str());
    if (section.overlayDefsFile) trace(diag, "                OverlayDefs  %s\n", section.overlayDefsFile->c_str());
    if (section.overlayTableFile) trace(diag, "                OverlayTable %s\n", section.overlayTableFile->c_str());
    if (section.elfFile) trace(diag, "                Elf          %s\n", section.elfFile->c_str());
  }
}
