// The overlay table files with the file ids of the overlays.
#pragma once

struct SpecModel;
class PhaseOutputs;

// Writes the file ids of all overlays (LTD overlays appended) into the base
// model's overlay table files, new outputs of the phase.
bool WriteOverlayTables(SpecModel& base, const SpecModel& ltd, PhaseOutputs& outputs);
