// cartpak's command line: options, operands and the four modes.
#pragma once

#include <string>
#include <vector>

#include "base/defines.h"
#include "base/diagnostics.h"
#include "base/run_settings.h"

// The run of one command line; returns the exit status.
int RunCartpak(int argc, char** argv);

// What the options make: the run settings and the operands.  `status` is
// kOptionsRead when a mode is to run, else the exit status of an option that
// ends the run (-h, -v, -B, --help, --version, a bad -V, -W or -M, an unknown
// option or a missing option value).  Its messages go to `diag`, and -d turns
// on the sink's trace switch at once.  The define options -D and -M fill the
// run's define table in command-line order as they are read.
constexpr int kOptionsRead = -1;
struct CommandLine {
  int status = kOptionsRead;
  RunSettings settings;
  DefineTable defines;
  std::vector<std::string> operands;
};
CommandLine ReadOptions(Diagnostics& diag, int argc, char** argv);

// The files of the build, list and image modes as their operands give or
// imply them.  An empty list file in list mode means standard output.
struct ModeFiles {
  std::string specFile;
  std::string listFile;
  std::string romFile;
};
ModeFiles NameModeFiles(char mode, const std::vector<std::string>& operands);

// Runs the request the options and the operands make; returns the exit status.
int RunMode(Diagnostics& diag, const ProgramRecord& program, const RunSettings& settings, DefineTable defines,
            std::vector<std::string>& operands);

// The usage text, named after the program the sink speaks for.
void PrintUsage(Diagnostics& diag);
