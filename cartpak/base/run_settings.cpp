// The process-wide records of a run: the settings the options make, the
// platform the selection finds, and the program's own name and directory.
// They are plain values, reset with every other record by ResetRunRecords.
#include "run_settings.h"

#include "base/run_records.h"

RunSettings gSettings;
PlatformRecord gPlatform;
ProgramRecord gProgram;

namespace {
const RecordReset kRunSettingsReset([] {
  gSettings = RunSettings{};
  gPlatform = PlatformRecord{};
  gProgram = ProgramRecord{};
});
}  // namespace
