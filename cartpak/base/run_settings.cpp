// The process-wide records of a run: the settings the options make, the
// platform the selection finds, and the program's own name and directory.
// They are plain values with one reset, so a test can run any step in-process
// from a known state.
#include "run_settings.h"

RunSettings gSettings;
PlatformRecord gPlatform;
ProgramRecord gProgram;

void ResetRunRecords() {
  gSettings = RunSettings{};
  gPlatform = PlatformRecord{};
  gProgram = ProgramRecord{};
}
