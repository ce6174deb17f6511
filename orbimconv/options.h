// The command line of orbimconv: what to convert and how.
//
// One table describes every option (its long and short name, its argument and
// its help text); the scanner and the --help text are both made from it.
#pragma once

#include <string>
#include <vector>

#include "orbim/orbim.h"

namespace orbimconv {

enum class Transparency { kNone, kAlpha, kKey };

struct Options {
    Orbim::CTexture::tType type = Orbim::CTexture::TYPE_NONE;
    Transparency transparency = Transparency::kNone;
    tORBRGB key{};
    // key= named the colour; a bare "key" takes the fixed palette's first.
    bool keyGiven = false;
    Orbim::CDefaultColorProcessor::tAlgorithm algorithm =
        Orbim::CDefaultColorProcessor::ALGORITHM_HILOW;
    bool share = false;
    tORBRGB shareTolerance{};
    Orbim::QualitySettings::Quality quality = Orbim::QualitySettings::Quality::kExact;
    float dither = 0;  // 0: none
    bool ditherGiven = false;
    std::string fixedPalette;  // empty: none
    bool pad = false;
    bool align = false;
    std::string output;  // empty: beside each input
    bool outputIsDirectory = false;
    bool preview = false;
    bool report = false;
    bool json = false;
    bool quiet = false;
    unsigned jobs = 0;  // 0: the number of cores
    std::vector<std::string> inputs;
};

enum class CommandLine {
    kRun,       // options valid: convert
    kFinished,  // --help or --version printed: exit 0
    kBadUsage,  // message and usage line printed: exit 2
};

CommandLine ParseCommandLine(int argc, char** argv, Options* options);

// The name a type is given on the command line ("tex4x4").
const char* TypeName(Orbim::CTexture::tType type);

// The name a quality is given on the command line ("high").
const char* QualityName(Orbim::QualitySettings::Quality quality);

}  // namespace orbimconv
