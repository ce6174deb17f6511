// The program's own name and directory, left as a process-wide record only
// while the key settings look their files up through it; every step else
// takes them from the run context.
#include "run_settings.h"

#include "base/run_records.h"

ProgramRecord gProgram;

namespace {
const RecordReset kRunSettingsReset([] {
  gProgram = ProgramRecord{};
});
}  // namespace
