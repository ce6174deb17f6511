// The overlay table files with the file ids of the overlays.
#pragma once

struct SpecModel;

// Writes the file ids of all overlays (LTD overlays appended) into the base
// model's overlay table files.
bool WriteOverlayTables(SpecModel& base, const SpecModel& ltd);
