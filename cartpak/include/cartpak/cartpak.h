// cartpak as a library: one call builds, lists, rebuilds or modifies a ROM
// image, exactly as the cartpak program does for one command line, and hands
// back the exit status and the messages instead of printing them.
//
//   cartpak::Request request;
//   request.specFile = "title.rsf";
//   request.romFile = "title.srl";
//   request.listFile = "title.zlf";
//   const cartpak::Result result = cartpak::Run(request);
//   if (!result.ok()) std::fputs(result.messages.c_str(), stderr);
//
// Relative file names, the request's and those of a spec file, are taken from
// the process's current directory, as the program takes them from the
// directory it is started in; those of a list file from the title directory
// it records.  Requests may run at once on threads of one process.
#pragma once

#include <string>
#include <vector>

#define CARTPAK_API __attribute__((visibility("default")))

namespace cartpak {

enum class Mode {
  kBuild,    // spec file -> list file -> ROM image
  kList,     // spec file -> list file (the program's -l)
  kRebuild,  // list file -> ROM image (-r)
  kModify,   // one file of a ROM image replaced by a host file of the same size (-m)
};

// The program's options, one field each.
struct Options {
  bool trace = false;                   // -d: the trace lines join the messages
  int toolVersion = 2;                  // -V: 1 or 2
  bool keepDotFiles = false;            // -C
  bool force = false;                   // -F
  bool signcodeRoom = false;            // -A
  bool sizeShowsCapacity = false;       // -S
  bool skipFootprintCheck = false;      // -s
  bool warnSpeedTypeUndefined = false;  // -W rom_speedtype_undefined
  std::string sideDir;                  // --side-dir
};

struct Request {
  Mode mode = Mode::kBuild;
  std::string specFile;    // build, list
  std::string listFile;    // build, rebuild, list (empty in list mode: standard output)
  std::string romFile;     // build, rebuild, modify
  std::string romPath;     // modify: the file of the image that is replaced
  std::string sourceFile;  // modify: the host file that replaces it
  Options options;
  // "NAME=VALUE" or "NAME", as -D gives them; a later one of a name wins.
  // Names defined nowhere are looked up in the environment.
  std::vector<std::string> defines;
  // TARGET_PLATFORM ("ZEB-LTD" or "ZEB-HYB"); empty: as the defines or the
  // environment say, else "ZEB-LTD".
  std::string platform;
  // Worker threads of the image copy and the digests, at most 256; 0:
  // CARTPAK_THREADS, else the number of cores.  The images are the same for
  // any count.
  unsigned threads = 0;
  // The folder of the header template and the keys (CARTPAK_SETTINGS_DIR of
  // the CMake package); empty: the folder of the running program.
  std::string settingsDir;
};

struct Result {
  int status = 0;        // the program's exit status: 0 success, 1 failure, 2 or 10 fatal
  std::string messages;  // what the program would have printed on standard error
  bool ok() const { return status == 0; }
};

// Runs one request to its end.  The outputs are written as the program
// writes them: each complete under its final name, or not at all.
CARTPAK_API Result Run(const Request& request);

}  // namespace cartpak
