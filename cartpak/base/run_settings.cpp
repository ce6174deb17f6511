// The process-wide records left of a run: the settings the options make
// (read here by the trace and the spec language only; every other step takes
// them from the run context) and the program's own name and directory.
// They are plain values, reset with every other record by ResetRunRecords.
#include "run_settings.h"

#include "base/run_records.h"

RunSettings gSettings;
ProgramRecord gProgram;

namespace {
const RecordReset kRunSettingsReset([] {
  gSettings = RunSettings{};
  gProgram = ProgramRecord{};
});
}  // namespace
