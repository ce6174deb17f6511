// cartpak::Run, the library's entry: the request runs as the program's
// command line would run it.
#include <cartpak/cartpak.h>

#include "base/diagnostics.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "hostfs/paths.h"
#include "run_request.h"

namespace {
constexpr const char* kProgramName = "cartpak";
constexpr const char* kFilesMissing = "the request names no %s";
constexpr const char* kBadToolVersion = "the request's tool version %d is neither 1 nor 2";

// The file a mode cannot run without, or nullptr when the request names it.
const char* MissingFile(const cartpak::Request& request) {
  switch (request.mode) {
    case cartpak::Mode::kModify:
      if (request.romFile.empty()) return "ROM file";
      if (request.romPath.empty()) return "ROM path";
      return request.sourceFile.empty() ? "source file" : nullptr;
    case cartpak::Mode::kRebuild:
      if (request.listFile.empty()) return "list file";
      return request.romFile.empty() ? "ROM file" : nullptr;
    case cartpak::Mode::kList: return request.specFile.empty() ? "spec file" : nullptr;
    default:
      if (request.specFile.empty()) return "spec file";
      if (request.romFile.empty()) return "ROM file";
      return request.listFile.empty() ? "list file" : nullptr;
  }
}
// What the command line refuses before a run, refused here as errors.
bool RequestRuns(Diagnostics& diag, const cartpak::Request& request) {
  if (const char* missing = MissingFile(request)) return error(diag, kFilesMissing, missing);
  const int version = request.options.toolVersion;
  if (version != 1 && version != 2) return error(diag, kBadToolVersion, version);
  return true;
}
}  // namespace

cartpak::Result cartpak::Run(const Request& request) {
  const ProgramRecord program = ProgramPaths(kProgramName);
  Request run = request;
  if (run.settingsDir.empty()) run.settingsDir = program.dir;
  CapturedDiagnostics diag(run.options.trace);
  diag.SetProgramName(program.name);
  Result result;
  result.status = RequestRuns(diag, run) ? RunRequest(diag, run) : kExitFailure;
  result.messages = diag.Take();
  return result;
}
