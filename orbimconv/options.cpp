// The command line of orbimconv, scanned GNU-style: long options with short
// forms where they have one, options and operands in any order, "--" ending
// the options.  Every mistake is reported in one line, followed by the usage
// line, and the run ends with status 2 before any picture is read.
#include "options.h"

#include <sys/stat.h>

#include <cmdline/options.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orbimconv {
namespace {

using Orbim::CTexture;
using Algorithm = Orbim::CDefaultColorProcessor::tAlgorithm;
using Quality = Orbim::QualitySettings::Quality;

// The largest --jobs accepted: far above any machine, small enough to bound
// the threads a typing mistake can start.
constexpr unsigned long kMaxJobs = 1024;
// Share tolerances count 5-bit steps; the library works on eight times the
// value in 8 bits, so 32 and above would silently wrap to a small tolerance.
constexpr unsigned long kMaxShareSteps = 31;
constexpr unsigned kKeyDigits = 6;
// --dither without a level diffuses the whole error.
constexpr float kFullDither = 1.0f;

enum OptionId : int {
    kType = 't',
    kOutput = 'o',
    kJobs = 'j',
    kQuiet = 'q',
    kHelp = 'h',
    kTransparency = 256,
    kAlgorithm,
    kShare,
    kQuality,
    kDither,
    kFixedPalette,
    kPad,
    kAlign,
    kPreview,
    kReport,
    kJson,
    kVersion,
};

using cmdline::Option;

constexpr Option kOptions[] = {
    {kType, 't', "type", "TYPE",
     "palette4, palette16, palette256, a3i5, a5i3, tex4x4 or direct (required)",
     "palette4 palette16 palette256 a3i5 a5i3 tex4x4 direct"},
    {kTransparency, 0, "transparency", "MODE",
     "none (default); alpha: alpha below 128 is transparent; key=RRGGBB: texels of exactly that "
     "colour are transparent; key (with --fixed-palette): its first colour is the key",
     "none alpha key key="},
    {kAlgorithm, 0, "algorithm", "NAME",
     "tex4x4 colour picking: hilow (default), hilow-linear, roundrobin, roundrobin-linear",
     "hilow hilow-linear roundrobin roundrobin-linear"},
    {kShare, 0, "share", "TOL",
     "tex4x4: blocks reuse placed palettes within TOL 5-bit steps (0 to 31; one number or R,G,B)"},
    {kQuality, 0, "quality", "LEVEL",
     "exact (default): the library's exact conversion, byte for byte; high: palette types get the "
     "palette with the least error as the hardware shows it, and each texel its nearest colour",
     "exact high"},
    {kDither, 0, "dither", "[=LEVEL]",
     "palette types: spread each texel's error to its neighbours (Floyd-Steinberg), LEVEL from 0 "
     "to 1 (default 1); a3i5 and a5i3 dither their alpha too"},
    {kFixedPalette, 0, "fixed-palette", "FILE.png",
     "palette types: the colours of this picture's pixels, in row order, are the palette",
     cmdline::kFileWords},
    {kPad, 0, "pad", nullptr,
     "enlarge a picture the type cannot take (tex4x4: sides not multiples of 4) by repeating its "
     "last column and row"},
    {kAlign, 0, "align", nullptr, "enlarge the texture to power-of-two sides (8 to 1024)"},
    {kOutput, 'o', "output", "PATH",
     "one input: the output name (default: the input without .png); several: an existing "
     "directory",
     cmdline::kFileWords},
    {kPreview, 0, "preview", nullptr,
     "also write NAME.preview.png, the texture as the hardware shows it"},
    {kReport, 0, "report", nullptr, "print colours, block sizes and PSNR per picture"},
    {kJson, 0, "json", nullptr, "the same as one JSON object per line"},
    {kJobs, 'j', "jobs", "N", "convert N pictures at once (default: the number of cores)"},
    {kQuiet, 'q', "quiet", nullptr, "no progress line"},
    {kHelp, 'h', "help", nullptr, "print this help and exit"},
    {kVersion, 0, "version", nullptr, "print the version and exit"},
};

constexpr const char* kSynopsis[] = {"orbimconv -t TYPE [options] INPUT.png [INPUT.png ...]"};

constexpr const char* kAbout =
    "Converts PNG pictures into the handheld's texture data: NAME.tex (texels),\n"
    "NAME.pal (palette; not for direct) and NAME.pidx (palette index; tex4x4).\n\n";

constexpr const char* kEpilogue =
    "\nExit status: 0 every picture converted, 1 a picture failed, 2 bad usage.\n";

constexpr cmdline::Program kProgram = {"orbimconv", "Orbim",  cmdline::Style::kGnu, kSynopsis,
                                       kAbout,      kOptions, kEpilogue};

template <class Value>
struct Named {
    const char* name;
    Value value;
};
constexpr Named<CTexture::tType> kTypes[] = {
    {"palette4", CTexture::TYPE_PALETTE4},
    {"palette16", CTexture::TYPE_PALETTE16},
    {"palette256", CTexture::TYPE_PALETTE256},
    {"a3i5", CTexture::TYPE_A3I5},
    {"a5i3", CTexture::TYPE_A5I3},
    {"tex4x4", CTexture::TYPE_TEX4X4},
    {"direct", CTexture::TYPE_DIRECT},
};

constexpr Named<Quality> kQualities[] = {
    {"exact", Quality::kExact},
    {"high", Quality::kHigh},
};

constexpr Named<Algorithm> kAlgorithms[] = {
    {"hilow", Algorithm::ALGORITHM_HILOW},
    {"hilow-linear", Algorithm::ALGORITHM_HILOW_LINEAR},
    {"roundrobin", Algorithm::ALGORITHM_ROUNDROBIN},
    {"roundrobin-linear", Algorithm::ALGORITHM_ROUNDROBIN_LINEAR},
};

bool Fail(const char* format, const char* what = "")
{
    const int size = std::snprintf(nullptr, 0, format, what);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, what);
    cmdline::BadUsage(kProgram, text);
    return false;
}

void Warn(const char* text) { std::fprintf(stderr, "%s: warning: %s\n", kProgram.name, text); }

// A whole decimal number from 0 to `max`.
bool ParseNumber(std::string_view text, unsigned long max, unsigned long* out)
{
    if (text.empty() || text.size() > 9) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    *out = value;
    return value <= max;
}

// A decimal fraction from 0 to 1 ("0.5", "1", ".25").
bool ParseDither(const char* text, float* out)
{
    if (text == nullptr) return *out = kFullDither, true;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    const bool digitsOnly = std::strspn(text, "0123456789.") == std::strlen(text);
    if (*text == '\0' || *end != '\0' || errno != 0 || !digitsOnly || !(value <= 1.0)) return false;
    *out = float(value);
    return true;
}

bool ParseShare(std::string_view text, tORBRGB* out)
{
    unsigned long steps[3];
    unsigned count = 0;
    for (size_t start = 0;; ++count) {
        const size_t comma = text.find(',', start);
        if (count == 3 ||
            !ParseNumber(text.substr(start, comma - start), kMaxShareSteps, &steps[count]))
            return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count == 0)
        steps[1] = steps[2] = steps[0];
    else if (count != 2)
        return false;
    *out = {(unsigned char)steps[0], (unsigned char)steps[1], (unsigned char)steps[2]};
    return true;
}

bool ParseKey(std::string_view hex, tORBRGB* out)
{
    if (hex.size() != kKeyDigits) return false;
    unsigned char bytes[3];
    for (unsigned i = 0; i < 3; ++i) {
        unsigned value = 0;
        for (char c : hex.substr(2 * i, 2)) {
            const char* digits = "0123456789abcdef";
            const char* at = std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
            if (c == '\0' || !at) return false;
            value = value * 16 + unsigned(at - digits);
        }
        bytes[i] = (unsigned char)value;
    }
    *out = {bytes[0], bytes[1], bytes[2]};
    return true;
}

bool ParseTransparency(std::string_view text, Options* options)
{
    constexpr std::string_view kKeyPrefix = "key=";
    options->keyGiven = text.starts_with(kKeyPrefix);
    if (text == "none") {
        options->transparency = Transparency::kNone;
    } else if (text == "alpha") {
        options->transparency = Transparency::kAlpha;
    } else if (text == "key" ||
               (options->keyGiven && ParseKey(text.substr(kKeyPrefix.size()), &options->key))) {
        options->transparency = Transparency::kKey;
    } else {
        return false;
    }
    return true;
}

template <class Value, size_t N>
bool Lookup(const Named<Value> (&table)[N], std::string_view name, Value* out)
{
    for (const Named<Value>& entry : table)
        if (name == entry.name) {
            *out = entry.value;
            return true;
        }
    return false;
}

bool TakeOption(int id, const char* value, Options* options)
{
    unsigned long number = 0;
    switch (id) {
        case kType:
            return Lookup(kTypes, value, &options->type) || Fail("unknown type '%s'", value);
        case kTransparency:
            return ParseTransparency(value, options) ||
                   Fail("bad transparency mode '%s' (none, alpha, key=RRGGBB or key)", value);
        case kAlgorithm:
            return Lookup(kAlgorithms, value, &options->algorithm) ||
                   Fail("unknown algorithm '%s'", value);
        case kShare:
            options->share = true;
            return ParseShare(value, &options->shareTolerance) ||
                   Fail("bad share tolerance '%s' (0 to 31, or R,G,B)", value);
        case kQuality:
            return Lookup(kQualities, value, &options->quality) ||
                   Fail("unknown quality '%s' (exact or high)", value);
        case kDither:
            options->ditherGiven = true;
            return ParseDither(value, &options->dither) ||
                   Fail("bad dither level '%s' (0 to 1)", value);
        case kFixedPalette:
            options->fixedPalette = value;
            return true;
        case kPad:
            options->pad = true;
            return true;
        case kAlign:
            options->align = true;
            return true;
        case kOutput:
            options->output = value;
            return true;
        case kPreview:
            options->preview = true;
            return true;
        case kReport:
            options->report = true;
            return true;
        case kJson:
            options->json = true;
            return true;
        case kQuiet:
            options->quiet = true;
            return true;
        case kJobs:
            if (!ParseNumber(value, kMaxJobs, &number) || number == 0)
                return Fail("bad job count '%s' (1 to 1024)", value);
            options->jobs = unsigned(number);
            return true;
    }
    return false;
}

bool IsTex4x4Option(const Options& o)
{
    return o.share || o.algorithm != Algorithm::ALGORITHM_HILOW;
}

bool IsDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Combinations that cannot mean what the user wants.
bool CheckCombination(Options* o)
{
    if (o->type == CTexture::TYPE_NONE) return Fail("no texture type given (-t TYPE)");
    if (o->inputs.empty()) return Fail("no input picture given");
    if (o->type != CTexture::TYPE_TEX4X4 && IsTex4x4Option(*o))
        return Fail("--algorithm and --share apply to tex4x4 only");
    const bool paletteType = o->type <= CTexture::TYPE_PALETTE256;
    if (o->ditherGiven && !paletteType)
        return Fail(
            "--dither applies to the palette types only (palette4, palette16, palette256, "
            "a3i5, a5i3)");
    if (!o->fixedPalette.empty() && !paletteType)
        return Fail("--fixed-palette applies to the palette types only");
    const bool key = o->transparency == Transparency::kKey;
    if (!o->fixedPalette.empty() && key && o->keyGiven)
        return Fail("--fixed-palette takes its first colour as the key; give --transparency key");
    if (o->fixedPalette.empty() && key && !o->keyGiven)
        return Fail(
            "--transparency key needs a colour (key=RRGGBB) unless --fixed-palette gives one");
    if (o->report && o->json)
        return Fail("--report and --json both write to standard output; give one");
    o->outputIsDirectory = !o->output.empty() && IsDirectory(o->output);
    if (o->inputs.size() > 1 && !o->output.empty() && !o->outputIsDirectory)
        return Fail("with several inputs, --output must name an existing directory: %s",
                    o->output.c_str());
    if (o->type == CTexture::TYPE_DIRECT && o->transparency != Transparency::kNone)
        Warn("--transparency does not apply to direct: bit 15 of each texel is set where the "
             "picture's alpha is above 0 and clear where it is 0");
    return true;
}

}  // namespace

template <class Value, size_t N>
const char* NameOf(const Named<Value> (&table)[N], Value value)
{
    for (const Named<Value>& entry : table)
        if (entry.value == value) return entry.name;
    return "none";
}

const char* TypeName(CTexture::tType type) { return NameOf(kTypes, type); }

const char* QualityName(Quality quality) { return NameOf(kQualities, quality); }

CommandLine ParseCommandLine(int argc, char** argv, Options* options)
{
    int status = 0;
    if (cmdline::AnswerCompletion(kProgram, argc, argv, status))
        return status == 0 ? CommandLine::kFinished : CommandLine::kBadUsage;
    cmdline::Scanner scanner(kProgram, argc, argv, std::getenv("POSIXLY_CORRECT") != nullptr);
    for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
        if (id == cmdline::Scanner::kBad) return CommandLine::kBadUsage;
        if (id == kHelp) return cmdline::PrintHelp(kProgram), CommandLine::kFinished;
        if (id == kVersion) return cmdline::PrintVersion(kProgram), CommandLine::kFinished;
        if (!TakeOption(id, scanner.Value(), options)) return CommandLine::kBadUsage;
    }
    for (const char* input : scanner.Operands()) options->inputs.push_back(input);
    return CheckCombination(options) ? CommandLine::kRun : CommandLine::kBadUsage;
}

}  // namespace orbimconv
