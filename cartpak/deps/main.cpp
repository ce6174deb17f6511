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
#include <cmdline/options.h>

#include <cstdio>
#include <cstdlib>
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
using cmdline::Option;

enum OptionId : int {
  kOutput = 'o',
  kDefine = 'D',
  kValueFile = 'M',
  kKeepDotFiles = 'C',
  kHelp = 'h',
  kVersion = 256,
  kSideDir,
  kTarget
};

constexpr Option kOptions[] = {
    {kOutput, 'o', "output", "DEPFILE", "the dependency file to write", cmdline::kFileWords},
    {kDefine, 'D', nullptr, "NAME=VALUE", "define NAME, as for cartpak"},
    {kValueFile, 'M', nullptr, "VALUEFILE", "read NAME=VALUE lines from a file, as for cartpak", cmdline::kFileWords},
    {kKeepDotFiles, 'C', nullptr, nullptr, "keep files whose names begin with a dot, as for cartpak"},
    {kSideDir, 0, "side-dir", "DIR", "the list phase wrote its files into DIR, as for cartpak", cmdline::kDirectoryWords},
    {kTarget, 0, "target", "NAME", "name the image NAME in DEPFILE, as the build tool names it (default: ROMFILE made absolute)"},
    {kHelp, 'h', "help", nullptr, "show this help and exit"},
    {kVersion, 0, "version", nullptr, "show the version and exit"},
};

constexpr const char* kSynopsis[] = {"cartdeps [OPTION]... -o DEPFILE SPECFILE ROMFILE LISTFILE"};

constexpr const char* kAbout =
    "Writes DEPFILE, the dependency file of ROMFILE, which cartpak built from\n"
    "SPECFILE through LISTFILE: every host file the image was made from, the\n"
    "spec and value files, the settings and key files used, and every directory\n"
    "whose listing was read.  Run it after cartpak, in the same directory, with\n"
    "the same -D, -M, -C and --side-dir options.\n"
    "\n";

constexpr cmdline::Program kProgram = {"cartdeps", nullptr, cmdline::Style::kGnu, kSynopsis, kAbout, kOptions, ""};

struct Request {
  std::string depfile;
  std::string target;
  std::vector<std::string> valueFiles;
  const char* specFile = nullptr;
  const char* romFile = nullptr;
  const char* listFile = nullptr;
  SpecOptions options;  // -C, --side-dir and the defines change what the parse names
};

int BadUsage(const char* reason) { return cmdline::BadUsage(kProgram, reason); }

int Finished(bool printed) { return printed ? kExitOk : kExitFailure; }

// -1 when the request is complete, else the status to end with.
int ReadCommandLine(Diagnostics& diag, int argc, char** argv, Request& request) {
  cmdline::Scanner scanner(kProgram, argc, argv, std::getenv("POSIXLY_CORRECT") != nullptr);
  for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
    const char* value = scanner.Value();
    switch (id) {
      case kOutput: request.depfile = value; break;
      case kDefine: request.options.defines.Define(diag, value); break;
      case kValueFile:
        if (!request.options.defines.ReadValueFile(diag, value)) return kExitFailure;
        if (std::string(value) != "-") request.valueFiles.emplace_back(value);
        break;
      case kKeepDotFiles: request.options.keepDotFiles = true; break;
      case kSideDir: request.options.sideDir = value; break;
      case kTarget: request.target = value; break;
      case kHelp: return Finished(cmdline::PrintHelp(kProgram));
      case kVersion: return Finished(cmdline::PrintVersion(kProgram));
      default: return cmdline::kBadUsageStatus;
    }
  }
  const std::vector<const char*>& operands = scanner.Operands();
  if (request.depfile.empty()) return BadUsage("no dependency file given (-o)");
  if (operands.size() != 3) return BadUsage("expected SPECFILE, ROMFILE and LISTFILE");
  request.specFile = operands[0];
  request.romFile = operands[1];
  request.listFile = operands[2];
  return -1;
}

int WriteDependencies(Diagnostics& diag, const Request& request) {
  PlatformRecord platform;
  if (!SelectPlatform(diag, request.options.defines, platform)) return kExitFailure;
  const std::optional<SpecModels> models = ParseSpecFile(diag, request.options, request.specFile);
  // The scanner's fatal condition ends the run with a status of its own.
  if (!models) return diag.EndStatus() ? diag.EndStatus() : kExitFailure;
  RomInputs inputs;
  std::string cwd;
  if (!CurrentDirectory(diag, cwd)) return diag.EndStatus();
  AddParsedInputs(diag, cwd, request.specFile, *models, inputs);
  for (const std::string& valueFile : request.valueFiles) inputs.AddFile(AbsoluteHostPath(cwd, valueFile));
  if (!AddListedFiles(diag, cwd, request.listFile, inputs)) return kExitFailure;
  std::vector<std::string> all = inputs.files;
  all.insert(all.end(), inputs.directories.begin(), inputs.directories.end());
  const std::string target = request.target.empty() ? AbsoluteHostPath(cwd, request.romFile) : request.target;
  return WriteDepfile(diag, request.depfile.c_str(), target, all) ? kExitOk : kExitFailure;
}
}  // namespace

int main(int argc, char** argv) {
  const ProgramRecord program = ProgramPaths(argv[0]);
  StderrDiagnostics diag;
  diag.SetProgramName(program.name);
  int status = 0;
  if (cmdline::AnswerCompletion(kProgram, argc, argv, status)) return status;
  Request request;
  request.options.settingsDir = program.dir;
  status = ReadCommandLine(diag, argc, argv, request);
  if (status >= 0) return status;
  return WriteDependencies(diag, request);
}
