// The command line of orbimconv, scanned GNU-style: long options with short
// forms where they have one, options and operands in any order, "--" ending
// the options.  Every mistake is reported in one line, followed by the usage
// line, and the run ends with status 2 before any picture is read.
#include "options.h"

#include <sys/stat.h>

#include <cmdline/options.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace orbimconv {
namespace {

// The largest --jobs accepted: far above any machine, small enough to bound
// the threads a typing mistake can start.
constexpr unsigned long kMaxJobs = 1024;
// --dither without a level diffuses the whole error.
constexpr float kFullDither = 1.0f;

// Options with a short form use its letter as their id. The others count up from 256, above every
// character code, so the two groups cannot collide: kAlgorithm is 257, kShare 258.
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
    kMaxSize,
};

using cmdline::Option;

// In each row, 0 as the second field means no short form and nullptr as the fourth means no
// argument; the brackets of --dither mark an optional one. A new option needs an id above, a row
// here and a case in TakeOption, except --help and --version, which ParseCommandLine answers
// itself.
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
     "palette with the least error as the hardware shows it, and each texel its nearest colour; "
     "tex4x4 the block colours of least error, in no more palette entries than exact",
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
    {kMaxSize, 0, "max-size", "N",
     "refuse pictures wider or taller than N pixels, before decoding (default 8192)"},
    {kQuiet, 'q', "quiet", nullptr, "no progress line"},
    {kHelp, 'h', "help", nullptr, "print this help and exit"},
    {kVersion, 0, "version", nullptr, "print the version and exit"},
};

constexpr const char* kSynopsis[] = {"orbimconv -t TYPE [options] INPUT.png [INPUT.png ...]"};

constexpr const char* kAbout =
    "Converts PNG pictures into the handheld's texture data: NAME.tex (texels),\n"
    "NAME.pal (palette; not for direct) and NAME.pidx (palette index; tex4x4).\n\n";

// Keep this in step with main, which returns 2 for kBadUsage, and 1 also when the fixed palette
// cannot be read or standard output fails.
constexpr const char* kEpilogue =
    "\nExit status: 0 every picture converted, 1 a picture failed, 2 bad usage.\n";

constexpr cmdline::Program kProgram = {"orbimconv", "Orbim",  cmdline::Style::kGnu, kSynopsis,
                                       kAbout,      kOptions, kEpilogue};

// Returns false in every case, so that a caller can write `return Take(...) || Fail(...)` and
// report only on failure. `format` may hold at most one %s, filled by `what`.
bool Fail(const char* format, const char* what = "")
{
    // The first call only measures, the second writes. Passing size + 1 lets the closing null land
    // on the string's own terminator; without the + 1 the last character would be cut. A negative
    // result, an encoding error, becomes an empty text.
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
    // Nine digits reach at most 999999999, which fits even a 32-bit unsigned long, so the loop
    // cannot overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // For "12" the value goes from 0 to 1, then 1 * 10 + 2 = 12.
        value = value * 10 + unsigned(c - '0');
    }
    *out = value;
    // `*out` is already set when the number is above `max`, so callers must test the result before
    // they use it.
    return value <= max;
}

// Separate from Take because one word sets two fields, the mode and the key. An unknown word
// changes neither.
bool TakeTransparency(const char* value, Orbim::EncodeSettings* encode)
{
    const std::optional<Orbim::TransparencyWord> word = Orbim::TransparencyNamed(value);
    if (!word) return false;
    encode->transparency = word->mode;
    encode->key = word->key;
    return true;
}

// Assigns `word` read as a setting to `*out`.
template <class Value>
bool Take(const std::optional<Value>& word, Value* out)
{
    // An unreadable word leaves `*out` as it was.
    if (word) *out = *word;
    return word.has_value();
}

// Runs once for each option in the order given, so a repeated option with a value replaces the
// earlier one, and flags can only be switched on. False ends the run as bad usage. Rules that
// involve several options wait for CheckCombination, since a later option may still change the
// outcome.
bool TakeOption(int id, const char* value, Options* options)
{
    unsigned long number = 0;
    switch (id) {
        case kType:
            // encode.type alone cannot tell a chosen type from its initial value, so
            // CheckCombination tests this flag instead.
            options->typeGiven = true;
            return Take(Orbim::TextureTypeNamed(value), &options->encode.type) ||
                   Fail("unknown type '%s'", value);
        case kTransparency:
            return TakeTransparency(value, &options->encode) ||
                   Fail("bad transparency mode '%s' (none, alpha, key=RRGGBB or key)", value);
        case kAlgorithm:
            return Take(Orbim::AlgorithmNamed(value), &options->encode.algorithm) ||
                   Fail("unknown algorithm '%s'", value);
        case kShare:
            options->encode.share = Orbim::ShareToleranceNamed(value);
            return options->encode.share ||
                   Fail("bad share tolerance '%s' (0 to 31, or R,G,B)", value);
        case kQuality:
            return Take(Orbim::QualityNamed(value), &options->encode.quality) ||
                   Fail("unknown quality '%s' (exact or high)", value);
        case kDither:
            // `value` is null when --dither comes without a level. That case takes kFullDither and
            // so always succeeds, which means Fail is reached only with a real string to print.
            return Take(value ? Orbim::DitherNamed(value) : kFullDither, &options->encode.dither) ||
                   Fail("bad dither level '%s' (0 to 1)", value);
        case kFixedPalette:
            // Only the path is kept here; main reads the picture once the whole command line has
            // been accepted.
            options->fixedPalette = value;
            return true;
        case kPad:
            options->encode.pad = true;
            return true;
        case kAlign:
            options->encode.align = true;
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
            // ParseNumber accepts 0, but in Options a job count of 0 stands for the number of
            // cores, so a typed 0 is refused here.
            if (!ParseNumber(value, kMaxJobs, &number) || number == 0)
                return Fail("bad job count '%s' (1 to 1024)", value);
            options->jobs = unsigned(number);
            return true;
        case kMaxSize:
            // The upper bound is the largest `maxSide` that ReadPng allows its callers to pass.
            if (!ParseNumber(value, Orbim::kMaxSide, &number) || number == 0)
                return Fail("bad picture size limit '%s' (1 to 65535)", value);
            options->maxSize = unsigned(number);
            return true;
    }
    // Reached only by an id that has no case above; the run then ends as bad usage without a
    // message from this function.
    return false;
}

bool IsDirectory(const std::string& path)
{
    // stat follows symbolic links, so a link to a directory counts as one. A path that is missing
    // or cannot be examined gives false.
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Combinations that cannot mean what the user wants.
bool CheckCombination(Options* o)
{
    // The checks stop at the first failure, so the user sees one message at a time.
    if (!o->typeGiven) return Fail("no texture type given (-t TYPE)");
    if (o->inputs.empty()) return Fail("no input picture given");
    // The fixed palette's colours are not read yet: one stands for them.
    Orbim::EncodeSettings settings = o->encode;
    // The colour goes into a copy, so the palette in o->encode is untouched until main has the
    // real one read. Without it, CheckSettings would judge the settings as if no fixed palette had
    // been given.
    if (!o->fixedPalette.empty()) settings.fixedPalette = {Orbim::RgbColor{}};
    const Orbim::Status status = Orbim::CheckSettings(settings);
    // The message goes in through "%s" so that a percent sign in it would be printed, not taken as
    // a format.
    if (status != Orbim::Status::kOk) return Fail("%s", Orbim::StatusMessage(status));
    if (o->report && o->json)
        return Fail("--report and --json both write to standard output; give one");
    // Recorded for a single input too, where --output may be a directory or a file name. If "out"
    // does not exist, one input passes with the flag false, while two inputs are refused below.
    o->outputIsDirectory = !o->output.empty() && IsDirectory(o->output);
    if (o->inputs.size() > 1 && !o->output.empty() && !o->outputIsDirectory)
        return Fail("with several inputs, --output must name an existing directory: %s",
                    o->output.c_str());
    // This is only a warning and the run goes on. It comes after the checks that can fail, so a
    // refused command line does not print it as well.
    if (o->encode.type == Orbim::TextureType::kDirect &&
        o->encode.transparency != Orbim::Transparency::kNone)
        Warn("--transparency does not apply to direct: bit 15 of each texel is set where the "
             "picture's alpha is above 0 and clear where it is 0");
    return true;
}

}  // namespace

// Fills `options` in three steps: options one by one, then the operands, then the check of the
// whole. On any result but kRun, `options` may be only partly filled and must not be used to
// convert.
CommandLine ParseCommandLine(int argc, char** argv, Options* options)
{
    int status = 0;
    // Completion requests are answered before the scanner is made, so they are not judged as an
    // ordinary command line. Any status but 0 becomes kBadUsage, and main then exits with 2.
    if (cmdline::AnswerCompletion(kProgram, argc, argv, status))
        return status == 0 ? CommandLine::kFinished : CommandLine::kBadUsage;
    // Only the presence of the variable counts, so an empty value turns it on too.
    cmdline::Scanner scanner(kProgram, argc, argv, std::getenv("POSIXLY_CORRECT") != nullptr);
    for (int id; (id = scanner.Next()) != cmdline::Scanner::kEnd;) {
        if (id == cmdline::Scanner::kBad) return CommandLine::kBadUsage;
        // Help and version act as soon as they are met: "--help -t bad" prints the help, while "-t
        // bad --help" fails on the type first.
        if (id == kHelp) return cmdline::PrintHelp(kProgram), CommandLine::kFinished;
        if (id == kVersion) return cmdline::PrintVersion(kProgram), CommandLine::kFinished;
        if (!TakeOption(id, scanner.Value(), options)) return CommandLine::kBadUsage;
    }
    // Read after the loop, because operands may stand between or after options.
    for (const char* input : scanner.Operands()) options->inputs.push_back(input);
    return CheckCombination(options) ? CommandLine::kRun : CommandLine::kBadUsage;
}

}  // namespace orbimconv
