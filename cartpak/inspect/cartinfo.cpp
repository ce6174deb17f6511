// The command line of cartinfo, in the GNU form: long options with short
// forms, options anywhere after the subcommand, "--" ending them, --help on
// standard output with status 0, --version, status 2 for bad usage.
//
//   cartinfo header [--json] ROM
//   cartinfo ls [-l] [--json] ROM
//   cartinfo extract ROM PATH|#ID [-o FILE]
//   cartinfo extract ROM --all DIR
//   cartinfo verify [--json] [--title-key FILE] ROM
//   cartinfo du [-d DEPTH] [--json] ROM
//   cartinfo diff [--json] OLD NEW
//   cartinfo map ROM -o FILE.svg
//   cartinfo report [-d DEPTH] [--title-key FILE] ROM -o FILE.html
#include "inspect/cartinfo.h"

#include <cmdline/options.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/memory.h"
#include "hostfs/paths.h"
#include "inspect/commands.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"

namespace {
using cmdline::Option;

enum OptionId : int { kJson = 'j', kLong = 'l', kOutput = 'o', kAll = 'a', kTitleKey = 'k', kDepth = 'd', kHelp = 'h', kVersion = 'V' };

constexpr Option kOptions[] = {
    {kJson, 'j', "json", nullptr, "print one JSON document instead of text", nullptr,
     "header ls extract verify du diff"},
    {kLong, 'l', "long", nullptr, "ls: add each file's allocation range and table entry", nullptr, "ls"},
    {kOutput, 'o', "output", "FILE", "extract: write to FILE instead of standard output; map, report: the SVG or HTML file to write",
     cmdline::kFileWords, "extract map report"},
    {kAll, 'a', "all", "DIR", "extract: the whole tree into DIR", cmdline::kDirectoryWords, "extract"},
    {kTitleKey, 'k', "title-key", "FILE",
     "verify, report: the title's key (DER) for a header signed through a title certificate", cmdline::kFileWords,
     "verify report"},
    {kDepth, 'd', "max-depth", "DEPTH", "du, report: show the levels of areas down to DEPTH (default 1)", "0 1 2 3",
     "du report"},
    {kHelp, 'h', "help", nullptr, "show this help and exit"},
    {kVersion, 'V', "version", nullptr, "show the version and exit"},
};

constexpr const char* kSynopsis[] = {"cartinfo COMMAND [OPTION]... ROM [ARG]..."};

constexpr const char* kAbout =
    "Inspect, verify and extract the ROM images that cartpak builds.\n"
    "\n"
    "Commands:\n"
    "  header ROM                 every header field by its name, decoded\n"
    "  ls ROM                     the ROM file tree: paths, file ids, offsets, sizes\n"
    "  extract ROM PATH           one file's bytes, by ROM path or by file id (#12)\n"
    "  extract ROM --all DIR      the whole tree into DIR (created if missing)\n"
    "  verify ROM                 every CRC, digest, the signature and the encrypted modules\n"
    "  du ROM                     where the space goes: areas by kind and directory, free room\n"
    "  diff OLD NEW               header fields, files, overlays and modules that differ\n"
    "  map ROM -o FILE.svg        a picture of the image: every area by offset and kind\n"
    "  report ROM -o FILE.html    one page: the checks, the map, du, the header, the file tree\n"
    "\n"
    "Options:\n";

constexpr const char* kEpilogue =
    "\n"
    "The digest key, the signing key and the certificate authority key are the\n"
    "files next to the program, unless CARTPAK_DIGEST_KEY, CARTPAK_SIGNING_KEY or\n"
    "CARTPAK_CA_KEY in the environment name others.\n"
    "\n"
    "Exit status: 0 success (verify: every check passed), 1 failure, 2 bad usage;\n"
    "diff: 0 identical, 1 different, 2 trouble.\n";

constexpr const char* kCommandNames[] = {"header", "ls", "extract", "verify", "du", "diff", "map", "report"};
constexpr int kMaxDepth = 1 << 16;  // deeper than any ROM path

// A depth of 0 or more, in decimal.
bool ParseDepth(const char* text, int& depth) {
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 0) return false;
  depth = value > kMaxDepth ? kMaxDepth : int(value);
  return true;
}

constexpr cmdline::Program kProgram = {kProgramName, "cartpak", cmdline::Style::kGnu, kSynopsis, kAbout,
                                       kOptions,     kEpilogue, kCommandNames};

int BadUsage(const std::string& message) { return cmdline::BadUsage(kProgram, message); }

int Finished(bool printed) { return printed ? kInspectOk : kInspectFailed; }

// Reads the options and operands after the subcommand; -1 when they are
// fine, else the status to exit with.
int ScanOptions(int argc, char** argv, const char* command, InspectOptions& options,
                std::vector<std::string>& operands) {
  cmdline::Scanner scanner(kProgram, argc, argv, false, command);
  for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
    const char* value = scanner.Value();
    switch (id) {
      case cmdline::Scanner::kBad: return kInspectUsage;
      case kHelp: return Finished(cmdline::PrintHelp(kProgram));
      case kVersion: return Finished(cmdline::PrintVersion(kProgram));
      case kJson: options.json = true; break;
      case kLong: options.longList = true; break;
      case kOutput: options.output = value; break;
      case kAll: options.allDir = value; break;
      case kTitleKey: options.titleKey = value; break;
      case kDepth:
        if (!ParseDepth(value, options.depth)) return BadUsage(std::string("invalid depth '") + value + "'");
        break;
    }
  }
  operands.assign(scanner.Operands().begin(), scanner.Operands().end());
  return -1;
}

// The operands and options a subcommand takes: -1 when they fit, else the
// bad-usage status (checked before the command runs, so that with --json a
// usage error stays a usage error and never becomes an error document).
int CheckUsage(const std::string& name, const InspectOptions& options, const std::vector<std::string>& operands) {
  if (name == "extract") {
    bool all = !options.allDir.empty();
    if (operands.size() != (all ? 1u : 2u))
      return BadUsage(all ? "extract --all takes the ROM and no path" : "extract takes the ROM and one path");
    if (all && !options.output.empty()) return BadUsage("extract: --all and --output exclude each other");
    if (options.json) return BadUsage("extract writes file bytes; --json does not apply");
    return -1;
  }
  if (name == "map" || name == "report") {
    if (operands.size() != 1) return BadUsage(name + " takes exactly one ROM image");
    if (options.output.empty()) return BadUsage(name + " writes a file: give it with -o FILE");
    return -1;
  }
  if (name == "diff") return operands.size() == 2 ? -1 : BadUsage("diff takes exactly two ROM images");
  return operands.size() == 1 ? -1 : BadUsage(name + " takes exactly one ROM image");
}

int Dispatch(const std::string& name, const InspectOptions& options, const std::vector<std::string>& operands) {
  if (name == "extract") return ExtractCommand(operands[0], options.allDir.empty() ? operands[1] : "", options);
  if (name == "map") return MapCommand(operands[0], options);
  if (name == "report") return ReportCommand(operands[0], options);
  if (name == "diff") return DiffCommand(operands[0], operands[1], options);
  if (name == "header") return HeaderCommand(operands[0], options);
  if (name == "ls") return LsCommand(operands[0], options);
  if (name == "du") return DuCommand(operands[0], options);
  return VerifyCommand(operands[0], options);
}
}  // namespace

// With --json a script reads standard output, so a failure that stops a
// command before its document (an unreadable or damaged image) must still give
// one: {"error":"<the first message>"}.  The command runs with both outputs
// held in memory files; its messages go on to standard error unchanged, and
// its document, when it made one, to standard output.
class HeldOutput {
 public:
  explicit HeldOutput(int fd) : fd_(fd), held_(memfd_create("cartinfo", MFD_CLOEXEC)), saved_(dup(fd)) {
    if (ok()) dup2(held_, fd_);
  }
  ~HeldOutput() {
    if (held_ >= 0) close(held_);
    if (saved_ >= 0) close(saved_);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  bool ok() const { return held_ >= 0 && saved_ >= 0; }
  // Puts the stream back and gives what was written to it.
  std::string Release() {
    std::string text;
    if (!ok()) return text;
    dup2(saved_, fd_);
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t got = pread(held_, buffer, sizeof buffer, at);
      if (got <= 0) break;
      text.append(buffer, std::size_t(got));
      at += got;
    }
    return text;
  }

 private:
  int fd_, held_, saved_;
};

int DispatchWithJsonError(const std::string& name, const InspectOptions& options,
                          const std::vector<std::string>& operands) {
  std::fflush(stdout);
  std::fflush(stderr);
  HeldOutput out(STDOUT_FILENO), err(STDERR_FILENO);
  const int status = Dispatch(name, options, operands);
  std::fflush(stdout);
  std::fflush(stderr);
  const std::string document = out.Release(), messages = err.Release();
  std::fwrite(messages.data(), 1, messages.size(), stderr);
  if (!document.empty() || status == kInspectOk) {
    std::fwrite(document.data(), 1, document.size(), stdout);
    return status;
  }
  std::string first = messages.substr(0, messages.find('\n'));
  const std::string prefix = std::string(kProgramName) + ": ";
  if (first.rfind(prefix, 0) == 0) first.erase(0, prefix.size());
  JsonWriter json(stdout);
  json.BeginObject();
  json.Key("error");
  json.String(first);
  json.EndObject();
  json.Finish();
  return status;
}

int RunCartinfo(int argc, char** argv) {
  InstallOutOfMemoryHandler();
  const ProgramRecord program = ProgramPaths(argc > 0 ? argv[0] : kProgramName);
  int status = 0;
  if (cmdline::AnswerCompletion(kProgram, argc, argv, status)) return status;
  if (argc < 2) return BadUsage("missing command");
  std::string first = argv[1];
  if (first == "-h" || first == "--help") return Finished(cmdline::PrintHelp(kProgram));
  if (first == "-V" || first == "--version") return Finished(cmdline::PrintVersion(kProgram));
  for (const char* command : kCommandNames) {
    if (first != command) continue;
    InspectOptions options;
    options.settingsDir = program.dir;
    std::vector<std::string> operands;
    status = ScanOptions(argc - 1, argv + 1, command, options, operands);
    if (status < 0) status = CheckUsage(first, options, operands);
    if (status >= 0) return status;
    return options.json ? DispatchWithJsonError(first, options, operands) : Dispatch(first, options, operands);
  }
  return BadUsage("unknown command '" + first + "'");
}
