// The entry point of the program: the options take effect in the order they
// stand (so a later -D of the same name wins) and make the request that
// run_request.h runs, with the file names its operands give or imply.
//
// The modes and their operands:
//   build   SPECFILE [ROMFILE] [LISTFILE]   list phase, image phase, finishing
//   -l      SPECFILE [LISTFILE]             list phase (no LISTFILE: stdout)
//   -r      LISTFILE [ROMFILE]              image phase, finishing
//   -m      ROMFILE DSTPATH SRCFILE         replace one file, finishing without encryption
#include "command_line.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/defines.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "hostfs/paths.h"
#include "cartpak_options.h"
#include "run_request.h"

namespace {
constexpr const char* kPosixlyCorrect = "POSIXLY_CORRECT";
constexpr const char* kObsoleteB = "option -B(IgnoreBootSizeCheck) is obsolete.\n";
constexpr const char* kUnknownWarning = "'-W%s' is unknown.";
constexpr const char* kUnknownVersion = "Unknown version number [%s]. Stop.\n";
constexpr const char* kTraceVersion = "ToolVersion = %d\n";
constexpr const char* kRomExtension = ".srl";
constexpr const char* kListExtension = ".zlf";
constexpr const char* kWarningNames[] = {"rom_speedtype_undefined", "all"};
constexpr unsigned long kBuildNumber = 20091111;
constexpr const char* kUsage =
    "MIRDA-SDK Development Tool - %s - Make rom binary image \n"
    "Build %lu\n\n"
    "Usage1:\n"
    "  %s [-DNAME=VALUE ...] [-MVALUEFILE] [-A] [-F]\n"
    "                             [-VFORMAT#] SPECFILE [ROMFILE] [LISTFILE]\n\n"
    "Usage2:\n"
    "  %s [-DNAME=VALUE ...] [-MVALUEFILE] [-VFORMAT#]-l SPECFILE [LISTFILE]\n\n"
    "Usage3:\n"
    "  %s [-A] [-F] [-VFORMAT#] -r LISTFILE [ROMFILE]\n\n"
    "Usage4:\n"
    "  %s -m [ROMFILE] [DSTPATH] [SRCFILE]\n\n";

int Usage(Diagnostics& diag) {
  PrintUsage(diag);
  return kExitFailure;
}

int StopRun(Diagnostics& diag) {
  stop(diag);
  return kExitFailure;
}

int ObsoleteOption(Diagnostics& diag, const char* notice) {
  message(diag, "%s", notice);
  return kExitFailure;
}

int Finished(bool printed) { return printed ? kExitOk : kExitFailure; }

int ApplyWarning(Diagnostics& diag, RunSettings& settings, const char* name) {
  for (const char* known : kWarningNames) {
    if (std::strcmp(name, known) == 0) {
      settings.warnSpeedTypeUndefined = 1;
      return kOptionsRead;
    }
  }
  error(diag, kUnknownWarning, name);
  return StopRun(diag);
}

int ApplyVersion(Diagnostics& diag, RunSettings& settings, const char* text) {
  const long version = std::strtol(text, nullptr, 10);
  if (version != 1 && version != 2) {
    message(diag, kUnknownVersion, text);
    return kExitFailure;
  }
  settings.toolVersion = static_cast<int>(version);
  trace(diag, kTraceVersion, settings.toolVersion);
  return kOptionsRead;
}

// The trace switch takes effect at once: the define and version lines of the
// options after -d are traced, those before it are not.
int TurnTraceOn(Diagnostics& diag, RunSettings& settings) {
  settings.trace = 1;
  diag.SetTrace(true);
  return kOptionsRead;
}

int SetFlag(int& flag, int value) {
  flag = value;
  return kOptionsRead;
}

// kOptionsRead, or the status that ends the run.
int ApplyOption(Diagnostics& diag, CommandLine& line, int id, const char* value) {
  RunSettings& settings = line.settings;
  switch (id) {
    case 'l':
    case 'r':
    case 'm': settings.mode = static_cast<char>(id); return kOptionsRead;
    case 'h':
    case 'v': return Usage(diag);
    case kHelpOption: return Finished(cmdline::PrintHelp(CartpakProgram()));
    case kVersionOption: return Finished(cmdline::PrintVersion(CartpakProgram()));
    case 'd': return TurnTraceOn(diag, settings);
    case 'D': return line.defines.Define(diag, value), kOptionsRead;
    case 'M': return line.defines.ReadValueFile(diag, value) ? kOptionsRead : StopRun(diag);
    case 'B': return ObsoleteOption(diag, kObsoleteB);
    case 'F': return SetFlag(settings.force, 1);
    case 'C': return SetFlag(settings.keepDotFiles, 1);
    case 'S': return SetFlag(settings.sizeShowsCapacity, 1);
    case 'A': return SetFlag(settings.signcodeRoom, kSigncodeRoomBytes);
    case 'W': return ApplyWarning(diag, settings, value);
    case 'V': return ApplyVersion(diag, settings, value);
    case 's': return SetFlag(settings.skipFootprintCheck, 1);
    case 'a': return SetFlag(settings.moduleEncryption, 1);
    case kSideDirOption: return settings.sideDir = value, kOptionsRead;
    default: return kOptionsRead;  // -k: accepted and ignored
  }
}

bool KeepOrder() { return std::getenv(kPosixlyCorrect) != nullptr; }

// An unknown option or a missing value ends the run before any option takes
// effect: left to run, the words after it could name other files than the
// user meant (an operand taken for the ROM file, written over).
bool OptionsWellFormed(int argc, char** argv) {
  cmdline::Scanner scanner(CartpakProgram(), argc, argv, KeepOrder());
  for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
    if (id == cmdline::Scanner::kBad) return false;
  }
  return true;
}

// A command line read from a file with CR LF line ends leaves a carriage
// return on the last word.
void TrimCarriageReturn(std::vector<std::string>& operands, std::size_t index) {
  if (operands.size() > index && !operands[index].empty() && operands[index].back() == '\r') {
    operands[index].pop_back();
  }
}

std::string OperandOr(const std::vector<std::string>& operands, std::size_t index, const std::string& fallback) {
  return operands.size() > index ? operands[index] : fallback;
}

cartpak::Mode ModeOf(char letter) {
  switch (letter) {
    case 'l': return cartpak::Mode::kList;
    case 'r': return cartpak::Mode::kRebuild;
    case 'm': return cartpak::Mode::kModify;
    default: return cartpak::Mode::kBuild;
  }
}

cartpak::Options OptionsOf(const RunSettings& settings) {
  cartpak::Options options;
  options.trace = settings.trace != 0;
  options.toolVersion = settings.toolVersion;
  options.keepDotFiles = settings.keepDotFiles != 0;
  options.force = settings.force != 0;
  options.signcodeRoom = settings.signcodeRoom != 0;
  options.sizeShowsCapacity = settings.sizeShowsCapacity != 0;
  options.skipFootprintCheck = settings.skipFootprintCheck != 0;
  options.warnSpeedTypeUndefined = settings.warnSpeedTypeUndefined != 0;
  options.sideDir = settings.sideDir;
  return options;
}

// Modify mode takes its three operands as they are; the other modes name
// the files their operands leave out.
bool NameRequestFiles(char mode, const std::vector<std::string>& operands, cartpak::Request& request) {
  if (mode != 'm') {
    if (operands.empty()) return false;
    const ModeFiles files = NameModeFiles(mode, operands);
    request.specFile = files.specFile;
    request.listFile = files.listFile;
    request.romFile = files.romFile;
    return true;
  }
  if (operands.size() < 3) return false;
  request.romFile = operands[0];
  request.romPath = operands[1];
  request.sourceFile = operands[2];
  return true;
}
}  // namespace

void PrintUsage(Diagnostics& diag) {
  const char* name = diag.ProgramName().c_str();
  message(diag, kUsage, name, kBuildNumber, name, name, name, name);
}

CommandLine ReadOptions(Diagnostics& diag, int argc, char** argv) {
  CommandLine line;
  if (!OptionsWellFormed(argc, argv)) {
    line.status = Usage(diag);
    return line;
  }
  cmdline::Scanner scanner(CartpakProgram(), argc, argv, KeepOrder(), nullptr, true);
  for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
    line.status = ApplyOption(diag, line, id, scanner.Value());
    if (line.status != kOptionsRead) return line;
  }
  line.operands.assign(scanner.Operands().begin(), scanner.Operands().end());
  return line;
}

ModeFiles NameModeFiles(char mode, const std::vector<std::string>& operands) {
  ModeFiles files;
  if (mode == 'l') {
    files.specFile = operands[0];
    files.listFile = OperandOr(operands, 1, "");
  } else if (mode == 'r') {
    files.listFile = operands[0];
    files.romFile = OperandOr(operands, 1, ChangeExtension(operands[0].c_str(), kRomExtension));
  } else {
    // Without a third operand the list file is named after the last operand
    // given: the spec file, or the ROM file when one is named.
    files.specFile = operands[0];
    files.romFile = OperandOr(operands, 1, ChangeExtension(operands[0].c_str(), kRomExtension));
    const std::string& lastNamed = operands[operands.size() > 1 ? 1 : 0];
    files.listFile = OperandOr(operands, 2, ChangeExtension(lastNamed.c_str(), kListExtension));
  }
  return files;
}

// The request of the command line: its options, the files its operands
// give or imply, the settings beside the program; its defines are those the
// options put in `defines` in command-line order.  Too few operands show the
// usage text once the platform is selected.
int RunMode(Diagnostics& diag, const ProgramRecord& program, const RunSettings& settings, DefineTable defines,
            std::vector<std::string>& operands) {
  TrimCarriageReturn(operands, 1);
  TrimCarriageReturn(operands, 2);
  cartpak::Request request;
  request.mode = ModeOf(settings.mode);
  request.options = OptionsOf(settings);
  request.settingsDir = program.dir;
  const bool filesNamed = NameRequestFiles(settings.mode, operands, request);
  const int status = RunRequest(diag, request, std::move(defines), filesNamed);
  return status == kFilesNotNamed ? Usage(diag) : status;
}

int RunCartpak(int argc, char** argv) {
  StderrDiagnostics diag;
  InstallOutOfMemoryHandler();
  const ProgramRecord program = ProgramPaths(argc > 0 ? argv[0] : "cartpak");
  diag.SetProgramName(program.name);
  int status = 0;
  if (cmdline::AnswerCompletion(CartpakProgram(), argc, argv, status)) return status;
  CommandLine line = ReadOptions(diag, argc, argv);
  if (line.status == kOptionsRead) {
    line.status = RunMode(diag, program, line.settings, std::move(line.defines), line.operands);
  }
  return line.status;
}
