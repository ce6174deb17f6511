// The subcommands of cartinfo.  Each opens the image itself, prints its result
// as text or as one JSON document, and returns the exit status.
#pragma once

#include <string>

#include "base/defines.h"

// Exit statuses of the inspector.
// diff follows cmp: 0 identical, 1 different, 2 trouble (bad usage included).
enum InspectStatus : int { kInspectOk = 0, kInspectFailed = 1, kInspectUsage = 2, kInspectTrouble = 2 };

struct InspectOptions {
  bool json = false;       // --json
  bool longList = false;   // ls -l
  std::string output;      // extract -o FILE ("" for standard output), map, report -o FILE
  std::string allDir;      // extract --all DIR
  std::string titleKey;    // verify --title-key FILE
  int depth = 1;           // du, report -d DEPTH
  std::string settingsDir; // the program's settings directory (its key files)
  DefineTable keyDefines;  // none: the environment names other key files, as for cartpak
};

int HeaderCommand(const std::string& rom, const InspectOptions& options);
int LsCommand(const std::string& rom, const InspectOptions& options);
// `what` is a ROM path or "#id"; empty with --all.
int ExtractCommand(const std::string& rom, const std::string& what, const InspectOptions& options);
int DiffCommand(const std::string& before, const std::string& after, const InspectOptions& options);
int DuCommand(const std::string& rom, const InspectOptions& options);
int MapCommand(const std::string& rom, const InspectOptions& options);
int ReportCommand(const std::string& rom, const InspectOptions& options);
int VerifyCommand(const std::string& rom, const InspectOptions& options);
