// cartdeps: writes the dependency file of a ROM image that cartpak built, for
// build systems (make, ninja) to rebuild the image exactly when one of its
// inputs changes, appears or disappears.
//
//   cartpak  -DNAME=VALUE game.rsf out/game.srl out/game.zlf
//   cartdeps -DNAME=VALUE -o out/game.srl.d game.rsf out/game.srl out/game.zlf
//
// It runs after cartpak, in the same directory and with the same defines and
// value files, reads the list file cartpak wrote and parses the spec again;
// it writes nothing but the dependency file.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "deps/depfile_writer.h"
#include "deps/rom_inputs.h"
#include "base/defines.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "hostfs/paths.h"
#include "romspec/parse_driver.h"

namespace {
constexpr int kExitUsage = 2;
constexpr const char* kUsage = "Usage: cartdeps [OPTION]... -o DEPFILE SPECFILE ROMFILE LISTFILE\n";
constexpr const char* kHelp =
    "Writes DEPFILE, the dependency file of ROMFILE, which cartpak built from\n"
    "SPECFILE through LISTFILE: every host file the image was made from, the\n"
    "spec and value files, the settings and key files used, and every directory\n"
    "whose listing was read.  Run it after cartpak, in the same directory, with\n"
    "the same -D, -M and -C options.\n"
    "\n"
    "  -o, --output=DEPFILE   the dependency file to write\n"
    "  -D NAME=VALUE          define NAME, as for cartpak\n"
    "  -M VALUEFILE           read NAME=VALUE lines from a file, as for cartpak\n"
    "  -C                     keep files whose names begin with a dot, as for cartpak\n"
    "  -h, --help             show this help and exit\n"
    "      --version          show the version and exit\n";
constexpr const char* kShortOptions = "o:D:M:Ch";
enum { kVersionOption = 256 };
const option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

struct Request {
  std::string depfile;
  std::vector<std::string> valueFiles;
  const char* specFile = nullptr;
  const char* romFile = nullptr;
  const char* listFile = nullptr;
};

int BadUsage(const char* reason) {
  if (reason) std::fprintf(stderr, "cartdeps: %s\n", reason);
  std::fprintf(stderr, "%sTry 'cartdeps --help' for more information.\n", kUsage);
  return kExitUsage;
}

// -1 when the request is complete, else the status to end with.
int ReadCommandLine(int argc, char** argv, Request& request) {
  for (int letter; (letter = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr)) != -1;) {
    switch (letter) {
      case 'o': request.depfile = optarg; break;
      case 'D': Define(optarg); break;
      case 'M':
        if (!ReadValueFile(optarg)) return kExitFailure;
        if (std::string(optarg) != "-") request.valueFiles.emplace_back(optarg);
        break;
      case 'C': gSettings.keepDotFiles = 1; break;
      case 'h': std::printf("%s%s", kUsage, kHelp); return kExitOk;
      case kVersionOption: std::printf("cartdeps %s\n", CARTDEPS_VERSION); return kExitOk;
      default: return BadUsage(nullptr);
    }
  }
  if (request.depfile.empty()) return BadUsage("no dependency file given (-o)");
  if (argc - optind != 3) return BadUsage("expected SPECFILE, ROMFILE and LISTFILE");
  request.specFile = argv[optind];
  request.romFile = argv[optind + 1];
  request.listFile = argv[optind + 2];
  return -1;
}

int WriteDependencies(const Request& request) {
  if (!SelectPlatform() || !ParseSpecFile(request.specFile)) return kExitFailure;
  RomInputs inputs;
  AddParsedInputs(request.specFile, inputs);
  for (const std::string& valueFile : request.valueFiles) inputs.AddFile(AbsoluteHostPath(valueFile));
  if (!AddListedFiles(request.listFile, inputs)) return kExitFailure;
  std::vector<std::string> all = inputs.files;
  all.insert(all.end(), inputs.directories.begin(), inputs.directories.end());
  const std::string target = AbsoluteHostPath(request.romFile);
  return WriteDepfile(request.depfile.c_str(), target, all) ? kExitOk : kExitFailure;
}
}  // namespace

int main(int argc, char** argv) {
  SetProgramPaths(argv[0]);
  Request request;
  const int status = ReadCommandLine(argc, argv, request);
  if (status >= 0) return status;
  return WriteDependencies(request);
}
