// The command line of orbimconv, scanned GNU-style: long options with short
// forms where they have one, options and operands in any order, "--" ending
// the options.  Every mistake is reported in one line, followed by the usage
// line, and the run ends with status 2 before any picture is read.
#include "options.h"

#include <getopt.h>
#include <sys/stat.h>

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

constexpr const char* kProgram = "orbimconv";
constexpr const char* kUsage = "Usage: orbimconv -t TYPE [options] INPUT.png [INPUT.png ...]\n";
constexpr const char* kTryHelp = "Try 'orbimconv --help' for more information.\n";
// The largest --jobs accepted: far above any machine, small enough to bound
// the threads a typing mistake can start.
constexpr unsigned long kMaxJobs = 1024;
// Share tolerances count 5-bit steps; the library works on eight times the
// value in 8 bits, so 32 and above would silently wrap to a small tolerance.
constexpr unsigned long kMaxShareSteps = 31;
constexpr unsigned kKeyDigits = 6;
// --dither without a level diffuses the whole error.
constexpr float kFullDither = 1.0f;
// An argument name in brackets is optional (given as --name=VALUE).
constexpr char kOptionalMark = '[';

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

struct OptionSpec {
    const char* name;
    OptionId id;        // the short form when below 256
    const char* value;  // the argument's name ("[=NAME]" when optional), null for a flag
    const char* help;
};

constexpr OptionSpec kOptions[] = {
    {"type", kType, "TYPE",
     "palette4, palette16, palette256, a3i5, a5i3, tex4x4 or direct (required)"},
    {"transparency", kTransparency, "MODE",
     "none (default); alpha: alpha below 128 is transparent; key=RRGGBB: texels of exactly that "
     "colour are transparent; key (with --fixed-palette): its first colour is the key"},
    {"algorithm", kAlgorithm, "NAME",
     "tex4x4 colour picking: hilow (default), hilow-linear, roundrobin, roundrobin-linear"},
    {"share", kShare, "TOL",
     "tex4x4: blocks reuse placed palettes within TOL 5-bit steps (0 to 31; one number or R,G,B)"},
    {"quality", kQuality, "LEVEL",
     "exact (default): the library's exact conversion, byte for byte; high: palette types get the "
     "palette with the least error as the hardware shows it, and each texel its nearest colour"},
    {"dither", kDither, "[=LEVEL]",
     "palette types: spread each texel's error to its neighbours (Floyd-Steinberg), LEVEL from 0 "
     "to 1 (default 1); a3i5 and a5i3 dither their alpha too"},
    {"fixed-palette", kFixedPalette, "FILE.png",
     "palette types: the colours of this picture's pixels, in row order, are the palette"},
    {"pad", kPad, nullptr,
     "enlarge a picture the type cannot take (tex4x4: sides not multiples of 4) by repeating its "
     "last column and row"},
    {"align", kAlign, nullptr, "enlarge the texture to power-of-two sides (8 to 1024)"},
    {"output", kOutput, "PATH",
     "one input: the output name (default: the input without .png); several: an existing "
     "directory"},
    {"preview", kPreview, nullptr,
     "also write NAME.preview.png, the texture as the hardware shows it"},
    {"report", kReport, nullptr, "print colours, block sizes and PSNR per picture"},
    {"json", kJson, nullptr, "the same as one JSON object per line"},
    {"jobs", kJobs, "N", "convert N pictures at once (default: the number of cores)"},
    {"quiet", kQuiet, nullptr, "no progress line"},
    {"help", kHelp, nullptr, "print this help and exit"},
    {"version", kVersion, nullptr, "print the version and exit"},
};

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
    std::fprintf(stderr, "%s: ", kProgram);
    std::fprintf(stderr, format, what);
    std::fprintf(stderr, "\n%s%s", kUsage, kTryHelp);
    return false;
}

// Help lines: the option in the first columns, its text wrapped beside it.
constexpr int kHelpIndent = 30;
constexpr size_t kHelpWidth = 80 - kHelpIndent;

void PrintWrapped(const std::string& head, std::string_view text)
{
    // A head too wide for its columns gets a line of its own.
    bool first = head.size() < kHelpIndent;
    if (!first) std::printf("%s\n", head.c_str());
    while (!text.empty()) {
        size_t end = text.size();
        if (end > kHelpWidth) end = text.rfind(' ', kHelpWidth);
        std::printf("%-*s%.*s\n", kHelpIndent, first ? head.c_str() : "", int(end), text.data());
        text = end < text.size() ? text.substr(end + 1) : "";
        first = false;
    }
}

void PrintHelp()
{
    std::printf("%s", kUsage);
    std::printf(
        "Converts PNG pictures into the handheld's texture data: NAME.tex (texels),\n"
        "NAME.pal (palette; not for direct) and NAME.pidx (palette index; tex4x4).\n\n");
    for (const OptionSpec& option : kOptions) {
        std::string head = option.id < 256 ? std::string("  -") + char(option.id) + ", " : "      ";
        head += std::string("--") + option.name;
        if (option.value && option.value[0] == kOptionalMark)
            head += option.value;
        else if (option.value)
            head += std::string(" ") + option.value;
        PrintWrapped(head, option.help);
    }
    std::printf("\nExit status: 0 every picture converted, 1 a picture failed, 2 bad usage.\n");
}

void PrintVersion() { std::printf("%s (Orbim) %s\n", kProgram, ORBIMCONV_VERSION); }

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
    return true;
}

void BuildLongOptions(std::vector<option>* longOptions, std::string* shortOptions)
{
    *shortOptions = ":";  // a missing argument returns ':' instead of printing
    for (const OptionSpec& spec : kOptions) {
        const int argument = !spec.value                      ? no_argument
                             : spec.value[0] == kOptionalMark ? optional_argument
                                                              : required_argument;
        longOptions->push_back({spec.name, argument, nullptr, spec.id});
        if (spec.id < 256) *shortOptions += char(spec.id) + std::string(spec.value ? ":" : "");
    }
    longOptions->push_back({nullptr, 0, nullptr, 0});
}

// The option a scanner complaint is about: the word as given for a long
// option, the one letter of a short one (which may sit in a group, "-qx").
// A flag given a value ("--pad=3"), which the scanner reports like an
// unknown option.
bool TakesNoValue(const std::string& given)
{
    for (const OptionSpec& spec : kOptions)
        if (!spec.value && given == std::string("--") + spec.name) return true;
    return false;
}

std::string GivenOption(const char* word)
{
    if (std::strncmp(word, "--", 2) == 0)
        return std::string(word).substr(0, std::string(word).find('='));
    return optopt > 0 && optopt < 256 ? std::string("-") + char(optopt) : word;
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
    std::vector<option> longOptions;
    std::string shortOptions;
    BuildLongOptions(&longOptions, &shortOptions);
    opterr = 0;
    optind = 1;
    for (;;) {
        const int id = getopt_long(argc, argv, shortOptions.c_str(), longOptions.data(), nullptr);
        if (id == -1) break;
        const std::string given = GivenOption(argv[optind - 1]);
        if (id == '?')
            return Fail(TakesNoValue(given) ? "option '%s' takes no value" : "unknown option '%s'",
                        given.c_str()),
                   CommandLine::kBadUsage;
        if (id == ':')
            return Fail("option '%s' needs a value", given.c_str()), CommandLine::kBadUsage;
        if (id == kHelp) return PrintHelp(), CommandLine::kFinished;
        if (id == kVersion) return PrintVersion(), CommandLine::kFinished;
        if (!TakeOption(id, optarg, options)) return CommandLine::kBadUsage;
    }
    for (int i = optind; i < argc; ++i) options->inputs.push_back(argv[i]);
    return CheckCombination(options) ? CommandLine::kRun : CommandLine::kBadUsage;
}

}  // namespace orbimconv
