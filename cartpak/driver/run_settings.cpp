/*
 * Holds the run's three global records and resets them all together.
 */
#include "run_settings.h"

RunSettings gSettings;
PlatformRecord gPlatform;
ProgramRecord gProgram;

void ResetRunRecords() {
  gSettings = RunSettings{};
  gPlatform = PlatformRecord{};
  gProgram = ProgramRecord{};
}
