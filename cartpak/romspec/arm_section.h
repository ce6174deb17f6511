// The processor record of a spec model: the host files of one processor's
// program (static module, overlay definitions, overlay table, linked program)
// and the overlays read from the definitions file when its section ends.
//
// Index 0 is the ARM9 processor ("Arm9"), index 1 the ARM7 processor ("Arm7").
#pragma once

#include "base/diagnostics.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/rom_tables.h"
#include "romspec/spec_position.h"

struct RomItem;
struct SpecModel;

constexpr int kArm9 = 0;
constexpr int kArm7 = 1;
constexpr int kArmCount = 2;

// Size of the overlay definitions file's leading block of four 32-bit words
// that describe the static module; the overlay names follow it.
constexpr std::size_t kOverlayDefsHeaderSize = 16;

struct ArmSection {
  std::optional<std::string> staticFile;       // Static
  std::optional<std::string> overlayDefsFile;  // OverlayDefs
  std::optional<std::string> overlayDir;       // DirPart(overlayDefsFile), set at section end
  std::vector<std::uint8_t> overlayDefsData;   // whole definitions file (plus a closing 0)
  int overlayNamesSize = 0;                    // size of the definitions file minus 16
  std::vector<std::uint32_t> overlayNameOffsets;  // offset of each name in overlayDefsData
  int overlayCount = 0;                        // overlays; the base count grows by the LTD ones
  std::optional<std::string> overlayTableFile; // OverlayTable
  // Base model with a side directory: the table's name there (set when the
  // RomSpec section begins).
  std::optional<std::string> overlayTableOutput;
  std::vector<std::uint8_t> overlayTableData;  // overlayCount entries of 32 bytes (plus a closing 0)
  // Base model: entries found behind the processor's own in its overlay table.
  // A run rewrites the table grown by the limited overlays' entries, so a later
  // run reads them back; they are dropped and must match the limited overlays.
  int appendedTableEntries = 0;
  std::optional<std::string> elfFile;          // Elf (only recorded and traced)
  std::vector<RomItem*> overlayItems;          // one per overlay, in overlay order
  bool given = false;                          // the section has been given

  // Where the list phase writes the table with the file ids, and so the file
  // the image holds: the side directory's copy, or the OverlayTable file.
  const std::optional<std::string>& TableOutput() const {
    return overlayTableOutput ? overlayTableOutput : overlayTableFile;
  }
};

void ResetArmSection(ArmSection& section);

// "Arm9" or "Arm7".
const char* ArmName(int arm);

// Operations behind the processor sections; each prints its own message and
// returns false on failure.  They act on the model's current processor; a
// file named twice is reported at `at`.
bool ArmSectionBegin(Diagnostics& diag, SpecModel& model, int arm);
bool ArmStatic(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path);
bool ArmOverlayDefs(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path);
bool ArmOverlayTable(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path);
bool ArmElf(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string path);
bool ArmSectionEnd(Diagnostics& diag, SpecModel& model, int arm);

// Adds one OVERLAYS item per overlay of processor `arm`.  For the LTD model the
// overlays continue the numbering of `base` (its overlayCount and overlayItems
// grow) and the LTD model's OVERLAYS slot stays empty; for the base model,
// `base` is `model` itself.
bool SegmentOverlays(Diagnostics& diag, SpecModel& model, SpecModel& base, int arm);

// After the parse: a base overlay table that held entries behind its own must
// hold exactly one per overlay of the limited section of the same processor.
bool CheckAppendedTableEntries(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd);

// After the parse, on the base model: an overlay table named for a processor
// without overlays is dropped together with its OVERLAYTABLE item.  Never fails.
void OverlayCheck(Diagnostics& diag, SpecModel& base);

// The k-th name of the section's own definitions file (k < overlayNameOffsets.size()).
std::string OverlayName(const ArmSection& section, int k);

// The four words of an OverlayDefs header.
enum OverlayDefsWordIndex { kDefsRamAddress, kDefsEntryAddress, kDefsStaticSize, kDefsWord3 };

// A word of the OverlayDefs header of a processor section; 0 when the
// definitions are shorter.
std::uint32_t OverlayDefsWord(const ArmSection& section, int word);

// Trace of both processor sections of a model.
void DumpArmSections(Diagnostics& diag, const SpecModel& model);
