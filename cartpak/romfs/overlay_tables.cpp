// The overlay table files: the list phase writes every overlay's file id
// (the limited overlays' entries appended) into the base model's tables.
#include "romfs/overlay_tables.h"

#include <algorithm>
#include <vector>

#include "base/bytes.h"
#include "base/output_file.h"
#include "romspec/spec_model.h"

namespace {
// The base table grown to one entry per overlay, the limited section's entries
// in the last places, and every overlay's file id in its entry.  Like every
// table read whole, it keeps a closing 0 byte behind the entries.
std::vector<std::uint8_t> OverlayTableWithIds(const ArmSection& section, const ArmSection& limited) {
  const std::size_t size = static_cast<std::size_t>(section.overlayCount) * kOverlayTableEntrySize;
  std::vector<std::uint8_t> table(size + 1, 0);
  std::copy_n(section.overlayTableData.begin(), std::min(section.overlayTableData.size(), size),
              table.begin());
  std::size_t limitedSize = static_cast<std::size_t>(std::max(limited.overlayCount, 0)) * kOverlayTableEntrySize;
  limitedSize = std::min({limitedSize, limited.overlayTableData.size(), size});
  std::copy_n(limited.overlayTableData.begin(), limitedSize, table.begin() + (size - limitedSize));
  for (std::size_t k = 0; k < section.overlayItems.size() && k < static_cast<std::size_t>(section.overlayCount); ++k)
    StoreLe32(&table[k * kOverlayTableEntrySize + kOverlayFileIdOffset], section.overlayItems[k]->fileId);
  return table;
}
}  // namespace

bool WriteOverlayTables(SpecModel& base, const SpecModel& ltd, PhaseOutputs& outputs) {
  for (int arm = 0; arm < kArmCount; ++arm) {
    ArmSection& section = base.arm[arm];
    if (section.overlayCount <= 0 || !section.TableOutput()) continue;
    section.overlayTableData = OverlayTableWithIds(section, ltd.arm[arm]);
    if (!WriteWholeFile(outputs, section.TableOutput()->c_str(), section.overlayTableData.data(),
                        section.overlayTableData.size() - 1))
      return false;
  }
  return true;
}
