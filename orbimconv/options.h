// The command line of orbimconv: what to convert and how.
//
// One table describes every option (its long and short name, its argument and
// its help text); the scanner and the --help text are both made from it.
#pragma once

#include <string>
#include <vector>

#include "orbim/orbim.h"

namespace orbimconv {

constexpr unsigned kDefaultMaxSize = 8192;

struct Options {
    // The conversion in the library's settings; the fixed palette's colours
    // are read from `fixedPalette` before the pictures.
    Orbim::EncodeSettings encode;
    bool typeGiven = false;
    std::string fixedPalette;  // empty: none
    std::string output;  // empty: beside each input
    bool outputIsDirectory = false;
    bool preview = false;
    bool report = false;
    bool json = false;
    bool quiet = false;
    unsigned jobs = 0;  // 0: the number of cores
    // Pictures wider or taller are refused before they are decoded: eight
    // times the hardware's largest texture side.
    unsigned maxSize = kDefaultMaxSize;
    std::vector<std::string> inputs;
};

enum class CommandLine {
    kRun,       // options valid: convert
    kFinished,  // --help or --version printed: exit 0
    kBadUsage,  // message and usage line printed: exit 2
};

CommandLine ParseCommandLine(int argc, char** argv, Options* options);

}  // namespace orbimconv
