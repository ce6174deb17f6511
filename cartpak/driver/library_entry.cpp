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
}  // namespace

cartpak::Result cartpak::Run(const Request& request) {
  const ProgramRecord program = ProgramPaths(kProgramName);
  Request run = request;
  if (run.settingsDir.empty()) run.settingsDir = program.dir;
  CapturedDiagnostics diag(run.options.trace);
  diag.SetProgramName(program.name);
  Result result;
  if (const char* missing = MissingFile(run)) {
    error(diag, kFilesMissing, missing);
    result.status = kExitFailure;
  } else {
    result.status = RunRequest(diag, run);
  }
  result.messages = diag.Take();
  return result;
}
