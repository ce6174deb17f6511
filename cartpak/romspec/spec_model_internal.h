// Services shared by the spec model's own steps (not used outside the folder).
#pragma once

#include "base/diagnostics.h"

#include "romspec/spec_model.h"

// Appends an empty record at the end of the item list.
RomItem& AppendItemRecord(SpecModel& model);
// Takes back the record appended last, before it was counted (its paths were refused).
void DropLastItemRecord(SpecModel& model);
void SetSegmentSlot(SpecModel& model, ItemKind kind, int arm, RomItem* item);
