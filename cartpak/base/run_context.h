// What one cartpak run carries from its start to its end.  The program makes
// it once (driver/command_line.cpp) and hands it to the phases, which pass on
// what each step needs as arguments; nothing of a run is read from the
// environment or kept at namespace scope below the program.
#pragma once

#include "base/defines.h"
#include "base/diagnostics.h"
#include "base/run_settings.h"

struct RunContext {
  Diagnostics& diag;       // where the run's messages go
  RunSettings settings;    // the options
  PlatformRecord platform;  // the selected platform
  unsigned threads = 1;    // worker threads of the image copy, read-ahead and digests
  ProgramRecord program;   // the program's name and its settings directory
  DefineTable defines;     // -D, -M and the request's defines
};
