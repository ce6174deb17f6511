// The run of one request: the request's settings and defines take effect,
// the platform is selected, and one mode runs its phases (phases.h):
//
//   build    spec file -> list file -> ROM image: list phase, image phase, finishing
//   list     spec file -> list file (or standard output): list phase
//   rebuild  list file -> ROM image: image phase, finishing
//   modify   one file of a ROM image replaced: modify, finishing without encryption
#include "run_request.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/defines.h"
#include "base/file_helpers.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/run_context.h"
#include "base/run_settings.h"
#include "base/worker_pool.h"
#include "hostfs/paths.h"
#include "phases.h"

namespace {
constexpr const char* kSpecIsRom = "specified specFile and romFile is identical '%s'";
constexpr const char* kPlatformDefine = "TARGET_PLATFORM=";

int Status(bool ok) { return ok ? kExitOk : kExitFailure; }

char ModeLetter(cartpak::Mode mode) {
  switch (mode) {
    case cartpak::Mode::kList: return 'l';
    case cartpak::Mode::kRebuild: return 'r';
    case cartpak::Mode::kModify: return 'm';
    default: return 0;
  }
}

RunSettings SettingsOf(const cartpak::Request& request) {
  const cartpak::Options& options = request.options;
  RunSettings settings;
  settings.trace = options.trace;
  settings.toolVersion = options.toolVersion;
  settings.keepDotFiles = options.keepDotFiles;
  settings.force = options.force;
  settings.signcodeRoom = options.signcodeRoom ? kSigncodeRoomBytes : 0;
  settings.sizeShowsCapacity = options.sizeShowsCapacity;
  settings.skipFootprintCheck = options.skipFootprintCheck;
  settings.warnSpeedTypeUndefined = options.warnSpeedTypeUndefined;
  settings.mode = ModeLetter(request.mode);
  settings.sideDir = options.sideDir;
  return settings;
}

// The request's defines after those already in the table, its platform
// after them all, as a last -DTARGET_PLATFORM would.
void DefineAll(Diagnostics& diag, const cartpak::Request& request, DefineTable& defines) {
  for (const std::string& define : request.defines) defines.Define(diag, define.c_str());
  if (!request.platform.empty()) defines.Define(diag, (kPlatformDefine + request.platform).c_str());
}

// The request's count, at most kMaxWorkerThreads; 0 asks for the program's.
unsigned ThreadsOf(const cartpak::Request& request) {
  return request.threads ? std::min(request.threads, kMaxWorkerThreads) : WorkerThreadCount();
}

const char* NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

int RunModify(const RunContext& run, const cartpak::Request& request) {
  const char* romFile = request.romFile.c_str();
  return Status(modifyrom(run, romFile, request.romPath.c_str(), request.sourceFile.c_str()));
}

int RunList(const RunContext& run, const cartpak::Request& request) {
  return Status(makelist(run, request.specFile.c_str(), NameOrNull(request.listFile)).has_value());
}

// `models` are those of the list phase of the same run, nullptr without one.
int RunRebuild(const RunContext& run, const cartpak::Request& request, const SpecModels* models = nullptr) {
  return Status(MakeRomImage(run, request.listFile.c_str(), request.romFile.c_str(), models));
}

int RunBuild(const RunContext& run, const cartpak::Request& request) {
  if (SameFile(request.specFile.c_str(), request.romFile.c_str())) {
    return error(run.diag, kSpecIsRom, request.romFile.c_str()), kExitFailure;
  }
  const std::optional<SpecModels> models = makelist(run, request.specFile.c_str(), request.listFile.c_str());
  if (!models) return kExitFailure;
  return RunRebuild(run, request, &*models);
}

int RunModeOf(const RunContext& run, const cartpak::Request& request) {
  switch (request.mode) {
    case cartpak::Mode::kModify: return RunModify(run, request);
    case cartpak::Mode::kList: return RunList(run, request);
    case cartpak::Mode::kRebuild: return RunRebuild(run, request);
    default: return RunBuild(run, request);
  }
}

int RunSelected(Diagnostics& diag, const cartpak::Request& request, DefineTable defines, bool filesNamed) {
  const RunSettings settings = SettingsOf(request);
  DefineAll(diag, request, defines);
  PlatformRecord platform;
  if (!SelectPlatform(diag, defines, platform)) return stop(diag), kExitFailure;
  if (!filesNamed) return kFilesNotNamed;
  const RunContext run{diag, settings, platform, ThreadsOf(request), {diag.ProgramName(), request.settingsDir},
                       std::move(defines)};
  return RunModeOf(run, request);
}
}  // namespace

int RunRequest(Diagnostics& diag, const cartpak::Request& request, DefineTable defines, bool filesNamed) {
  int status = kExitOk;
  try {
    status = RunSelected(diag, request, std::move(defines), filesNamed);
  } catch (const std::bad_alloc&) {
    // Only without the program's handler (memory.h): a library's caller gets
    // the program's message and status.
    fatal(diag, kExitInternal, "%s", kMsgOutOfMemory);
  }
  // A failure with a status of its own (2 or 10) ends the run with it.
  return diag.EndStatus() ? diag.EndStatus() : status;
}
