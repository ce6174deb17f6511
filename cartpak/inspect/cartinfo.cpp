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

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "hostfs/paths.h"
#include "inspect/commands.h"
#include "inspect/inspect_messages.h"

namespace {
constexpr const char* kVersion = "cartinfo (cartpak) " CARTINFO_VERSION "\n";
constexpr const char* kHelp =
    "Usage: cartinfo COMMAND [OPTION]... ROM [ARG]...\n"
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
    "Options:\n"
    "  -j, --json                 print one JSON document instead of text\n"
    "  -l, --long                 ls: add each file's allocation range and table entry\n"
    "  -o, --output=FILE          extract: write to FILE instead of standard output;\n"
    "                             map, report: the SVG or HTML file to write\n"
    "  -a, --all=DIR              extract: the whole tree into DIR\n"
    "  -d, --max-depth=DEPTH      du, report: show the levels of areas down to DEPTH\n"
    "                             (default 1)\n"
    "  -k, --title-key=FILE       verify, report: the title's key (DER) for a header signed\n"
    "                             through a title certificate\n"
    "  -h, --help                 show this help and exit\n"
    "  -V, --version              show the version and exit\n"
    "\n"
    "The digest key, the signing key and the certificate authority key are the\n"
    "files next to the program, unless CARTPAK_DIGEST_KEY, CARTPAK_SIGNING_KEY or\n"
    "CARTPAK_CA_KEY in the environment name others.\n"
    "\n"
    "Exit status: 0 success (verify: every check passed), 1 failure, 2 bad usage;\n"
    "diff: 0 identical, 1 different, 2 trouble.\n";

constexpr const char* kShortOptions = "+jlo:a:k:d:hV";
const option kLongOptions[] = {{"json", no_argument, nullptr, 'j'},         {"long", no_argument, nullptr, 'l'},
                               {"output", required_argument, nullptr, 'o'}, {"all", required_argument, nullptr, 'a'},
                               {"title-key", required_argument, nullptr, 'k'}, {"max-depth", required_argument, nullptr, 'd'},
                               {"help", no_argument, nullptr, 'h'},
                               {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0}};

struct Command {
  const char* name;
  const char* allowed;  // the options it takes, as short letters
};
constexpr Command kCommands[] = {{"header", "j"}, {"ls", "jl"}, {"extract", "joa"}, {"verify", "jk"}, {"du", "jd"}, {"diff", "j"}, {"map", "o"}, {"report", "okd"}};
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

int BadUsage(const char* format, const char* what) {
  std::fprintf(stderr, "%s: ", kProgramName);
  std::fprintf(stderr, format, what);
  std::fprintf(stderr, "\nTry '%s --help' for more information.\n", kProgramName);
  return kInspectUsage;
}

int Help() {
  std::fputs(kHelp, stdout);
  return std::fflush(stdout) == 0 ? kInspectOk : kInspectFailed;
}

int Version() {
  std::fputs(kVersion, stdout);
  return std::fflush(stdout) == 0 ? kInspectOk : kInspectFailed;
}

// Reads the options and operands after the subcommand; -1 when they are
// fine, else the status to exit with.
int ScanOptions(int argc, char** argv, const Command& command, InspectOptions& options,
                std::vector<std::string>& operands) {
  optind = 1;
  opterr = 0;
  // Options and operands may mix; getopt stops at each operand ("+"), which
  // is collected before scanning on.
  while (optind < argc) {
    int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) {
      if (optind < argc && std::strcmp(argv[optind - 1], "--") == 0) break;
      operands.push_back(argv[optind++]);
      continue;
    }
    if (c == 'h') return Help();
    if (c == 'V') return Version();
    if (c == '?' || c == ':') {
      if (optopt) return BadUsage("invalid option -- '%s'", std::string(1, char(optopt)).c_str());
      return BadUsage("unrecognized or incomplete option '%s'", argv[optind - 1]);
    }
    if (!std::strchr(command.allowed, c))
      return BadUsage("this option does not belong to the command: '%s'", argv[optind - 1]);
    if (c == 'j') options.json = true;
    if (c == 'l') options.longList = true;
    if (c == 'o') options.output = optarg;
    if (c == 'a') options.allDir = optarg;
    if (c == 'k') options.titleKey = optarg;
    if (c == 'd' && !ParseDepth(optarg, options.depth)) return BadUsage("invalid depth '%s'", optarg);
  }
  while (optind < argc) operands.push_back(argv[optind++]);
  return -1;
}

int Dispatch(const Command& command, const InspectOptions& options, const std::vector<std::string>& operands) {
  std::string name = command.name;
  if (name == "extract") {
    bool all = !options.allDir.empty();
    if (operands.size() != (all ? 1u : 2u))
      return BadUsage("%s", all ? "extract --all takes the ROM and no path" : "extract takes the ROM and one path");
    if (all && !options.output.empty()) return BadUsage("%s", "extract: --all and --output exclude each other");
    if (options.json) return BadUsage("%s", "extract writes file bytes; --json does not apply");
    return ExtractCommand(operands[0], all ? "" : operands[1], options);
  }
  if (name == "map" || name == "report") {
    if (operands.size() != 1) return BadUsage("%s takes exactly one ROM image", command.name);
    if (options.output.empty()) return BadUsage("%s writes a file: give it with -o FILE", command.name);
    return name == "map" ? MapCommand(operands[0], options) : ReportCommand(operands[0], options);
  }
  if (name == "diff") {
    if (operands.size() != 2) return BadUsage("%s", "diff takes exactly two ROM images");
    return DiffCommand(operands[0], operands[1], options);
  }
  if (operands.size() != 1) return BadUsage("%s takes exactly one ROM image", command.name);
  if (name == "header") return HeaderCommand(operands[0], options);
  if (name == "ls") return LsCommand(operands[0], options);
  if (name == "du") return DuCommand(operands[0], options);
  return VerifyCommand(operands[0], options);
}
}  // namespace

int RunCartinfo(int argc, char** argv) {
  InstallOutOfMemoryHandler();
  SetProgramPaths(argc > 0 ? argv[0] : kProgramName);
  if (argc < 2) return BadUsage("%s", "missing command");
  std::string first = argv[1];
  if (first == "-h" || first == "--help") return Help();
  if (first == "-V" || first == "--version") return Version();
  for (const Command& command : kCommands) {
    if (first != command.name) continue;
    InspectOptions options;
    std::vector<std::string> operands;
    int status = ScanOptions(argc - 1, argv + 1, command, options, operands);
    return status >= 0 ? status : Dispatch(command, options, operands);
  }
  return BadUsage("unknown command '%s'", argv[1]);
}
