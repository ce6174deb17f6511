// cartpak's option table.  The letters are the historical getopt string
// "lrmhvdD:M:BFCSAW:V:k:sa"; --help and --version stand beside them.
#include "cartpak_options.h"

namespace {
using cmdline::Option;

constexpr Option kOptions[] = {
    {'l', 'l', nullptr, nullptr, "list mode: the list phase only, SPECFILE to LISTFILE (standard output without one)"},
    {'r', 'r', nullptr, nullptr, "image mode: LISTFILE to ROMFILE, then digests, signature and module encryption"},
    {'m', 'm', nullptr, nullptr, "modify mode: replace the file DSTPATH inside ROMFILE by SRCFILE"},
    {'D', 'D', nullptr, "NAME=VALUE", "define NAME for $(NAME) in the spec file (a later definition wins)"},
    {'M', 'M', nullptr, "VALUEFILE", "read NAME=VALUE lines from VALUEFILE, - for standard input",
     cmdline::kFileWords},
    {'V', 'V', nullptr, "N", "list and format version, 1 or 2 (default 2)", "1 2"},
    {'F', 'F', nullptr, nullptr, "size and footprint errors of the image become warnings"},
    {'A', 'A', nullptr, nullptr, "reserve 136 bytes of signcode room at the end of the image"},
    {'S', 'S', nullptr, nullptr, "the used-size header field records the full ROM size"},
    {'s', 's', nullptr, nullptr, "skip the ARM9 memory footprint check"},
    {'C', 'C', nullptr, nullptr, "keep files whose names begin with a dot"},
    {'W', 'W', nullptr, "WARNING", "warn when RomSpeedType is not defined (all or rom_speedtype_undefined)",
     "all rom_speedtype_undefined"},
    {'a', 'a', nullptr, nullptr, "module encryption on (always on; kept for old command lines)"},
    {'k', 'k', nullptr, "ARG", "accepted and ignored (kept for old command lines)"},
    {'B', 'B', nullptr, nullptr, "obsolete: ends the run with status 1"},
    {kSideDirOption, 0, "side-dir", "DIR",
     "write the files the list phase makes (header file, file name table, overlay tables) into DIR",
     cmdline::kDirectoryWords},
    {'d', 'd', nullptr, nullptr, "trace every step to standard error"},
    {'h', 'h', nullptr, nullptr, "print the usage text to standard error (status 1)"},
    {'v', 'v', nullptr, nullptr, "the same as -h"},
    {kHelpOption, 0, "help", nullptr, "print this help and exit"},
    {kVersionOption, 0, "version", nullptr, "print the version and exit"},
};

constexpr const char* kSynopsis[] = {
    "cartpak [-DNAME=VALUE ...] [-MVALUEFILE] [-A] [-F] [-VN] SPECFILE [ROMFILE] [LISTFILE]",
    "cartpak [-DNAME=VALUE ...] [-MVALUEFILE] [-VN] -l SPECFILE [LISTFILE]",
    "cartpak [-A] [-F] [-VN] -r LISTFILE [ROMFILE]",
    "cartpak -m ROMFILE DSTPATH SRCFILE",
};

constexpr const char* kAbout =
    "Builds the ROM image of a title from its ROM spec file: the list phase writes\n"
    "the list file (LISTFILE, default: the last operand with .zlf), the image phase\n"
    "the ROM image (ROMFILE, default: SPECFILE with .srl), and the finishing steps\n"
    "add the digests, the header signature and the module encryption.\n"
    "\n"
    "Options may stand before, between or after the operands unless POSIXLY_CORRECT\n"
    "is set; -- ends them.  TARGET_PLATFORM (a define or an environment variable)\n"
    "selects ZEB-LTD (default) or ZEB-HYB.\n"
    "\n";

constexpr const char* kEpilogue =
    "\n"
    "Exit status: 0 success; 1 a reported failure, a bad option or the usage text;\n"
    "2 a fatal error while scanning the spec file; 10 memory exhausted or the current\n"
    "directory unreadable.\n";

constexpr cmdline::Program kProgram = {"cartpak", nullptr, cmdline::Style::kShort, kSynopsis, kAbout, kOptions,
                                       kEpilogue};
}  // namespace

const cmdline::Program& CartpakProgram() { return kProgram; }
