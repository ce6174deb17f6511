// How close Orbim's textures come to real pictures, against pngquant.
//
// The pictures are photographs and pictures that are not photographs (logos,
// flat art) from Debian packages, which bench/quality_pictures.sh installs
// and crops, and two gradients made here.  Each is converted to palette256,
// palette16, palette4, a3i5, a5i3 and tex4x4 by orbimconv at --quality exact,
// --quality high and --quality high --dither, and (the plain palette types)
// by pngquant --speed 3 --posterize 3, with --nofs and dithered, its output
// shown as the hardware would show those colours (5 bits per channel).  For
// each: the PSNR of RGB against the picture, the PSNR after a Gaussian blur
// of radius 1 on both (what the eye averages, where dithering pays), the
// texture's total bytes (texel, palette and index blocks; pngquant's as the
// type would store its colours) and the time of one run (the best of three,
// without --preview), measured in the same run as pngquant's so that the
// ratio holds on a busy machine.  Prints every picture, the means, the worst
// picture and the targets.
// Run it by hand:
//     bash bench/quality_pictures.sh && make bench && build/bin/orbim_quality_bench
// (or orbim_quality_bench DIR [TYPE ...] for pictures elsewhere, or only
// some types).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench_runs.h"
#include "png_fixtures.h"
#include "png_io.h"
#include "run_orbimconv.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kTimedRuns = 3;
constexpr double kPeak = 255.0;
constexpr unsigned kChannels = 4;

// One row of the comparison. bitsPerTexel is read only when pngquant's size is worked out, so for
// the rows with pngquantColours 0 it plays no part; orbimconv's sizes come from its own JSON
// report.
struct TypeCase {
    const char* name;
    unsigned bitsPerTexel;
    unsigned pngquantColours;  // 0: pngquant has nothing like it
    bool paletteType;
};
const TypeCase kTypes[] = {
    {"palette256", 8, 256, true}, {"palette16", 4, 16, true}, {"palette4", 2, 4, true},
    {"a3i5", 8, 0, true},         {"a5i3", 8, 0, true},       {"tex4x4", 2, 0, false},
};

// The options go in just before the last arguments: ahead of the input for orbimconv, ahead of the
// colour count and the input for pngquant. The name is both the column heading and the key under
// which the results are kept.
struct Encoder {
    const char* name;
    std::vector<std::string> options;
    bool pngquant;
    bool dithers;  // palette types only
};
// PrintTargets looks these names up as literal strings in a map whose operator[] adds an empty
// list for an unknown key, so a name changed here has to change there too.
const Encoder kEncoders[] = {
    {"exact", {"--quality", "exact"}, false, false},
    {"high", {"--quality", "high"}, false, false},
    {"high --dither", {"--quality", "high", "--dither"}, false, true},
    {"pngquant --nofs", {"--nofs"}, true, false},
    {"pngquant", {}, true, true},
};

// Decides which columns a type has: palette256 gets all five encoders, a3i5 gets exact, high and
// high --dither, and tex4x4 only exact and high. The heading, picture, mean and worst rows all ask
// it, which keeps their columns lined up.
bool Applies(const Encoder& encoder, const TypeCase& type)
{
    return (!encoder.pngquant || type.pngquantColours != 0) &&
           (!encoder.dithers || type.paletteType);
}

struct Figures {
    double psnr = 0, blurred = 0, seconds = 0;
    unsigned long bytes = 0;
};

// A picture that cannot be read ends the whole benchmark, so callers use the result without
// checking it.
orbimconv::Picture Read(const std::string& path)
{
    orbimconv::Picture picture;
    std::string error;
    if (!orbimconv::ReadPng(path, 1u << 16, &picture, &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        std::exit(1);
    }
    return picture;
}

// A Gaussian blur of radius 1 (sigma 1, three taps each way), edges repeated.
std::vector<double> Blurred(const orbimconv::Picture& p)
{
    const double side = std::exp(-0.5), sum = 1 + 2 * side;
    // The taps come to about 0.274, 0.452 and 0.274. Dividing by their sum makes them add up to 1,
    // so a flat area keeps its value and the blur does not shift brightness.
    const double taps[3] = {side / sum, 1 / sum, side / sum};
    const unsigned w = p.width, h = p.height;
    // Coordinates are signed so that the step left of column 0 is -1 and clamps to 0; as unsigned
    // it would wrap to a huge number. Column 0 therefore counts its own value twice, with a weight
    // of 0.274 + 0.452.
    auto at = [&](int x, int y, unsigned c) {
        x = std::clamp(x, 0, int(w) - 1), y = std::clamp(y, 0, int(h) - 1);
        return double(p.rgba[(size_t(y) * w + x) * kChannels + c]);
    };
    // The blur is separable: a pass along the rows fills `rows`, and a pass down the columns of
    // `rows` fills `out`. The values stay doubles between the passes, so no rounding enters the
    // comparison. Both buffers hold three channels per texel, without alpha, unlike the four of
    // rgba.
    std::vector<double> rows(size_t(w) * h * 3), out(rows.size());
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                double v = 0;
                for (int d = -1; d <= 1; ++d) v += taps[d + 1] * at(int(x) + d, int(y), c);
                rows[(size_t(y) * w + x) * 3 + c] = v;
            }
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                double v = 0;
                for (int d = -1; d <= 1; ++d) {
                    const int yy = std::clamp(int(y) + d, 0, int(h) - 1);
                    v += taps[d + 1] * rows[(size_t(yy) * w + x) * 3 + c];
                }
                out[(size_t(y) * w + x) * 3 + c] = v;
            }
    return out;
}

// PSNR from a sum of squared differences: 10 * log10(peak² / mean square). When every channel is
// off by 1, the mean square is 1 and the result is 48.13 dB. A zero sum, from equal pictures or
// from no texel compared, gives 99 instead of a division by zero, which keeps the means finite.
double Decibels(double squared, double samples)
{
    return squared == 0 ? 99.0 : 10 * std::log10(kPeak * kPeak * samples / squared);
}

// RGB where both pictures show something (alpha above 0), as orbimconv's
// report compares; `shown` covers at least the picture's area.
void Compare(const orbimconv::Picture& in, const orbimconv::Picture& shown, Figures* f)
{
    const std::vector<double> a = Blurred(in), b = Blurred(shown);
    double plain = 0, blurred = 0, samples = 0;
    for (unsigned y = 0; y < in.height; ++y)
        for (unsigned x = 0; x < in.width; ++x) {
            // Each picture needs an index with its own row width, since `shown` may be wider; the
            // two are aligned at the top left corner. With widths 100 and 128, texel (5, 2) is n =
            // 205 and m = 261.
            const size_t n = size_t(y) * in.width + x, m = size_t(y) * shown.width + x;
            // A skipped texel leaves both sums and the sample count alone, so the mean covers just
            // the texels compared.
            if (in.rgba[n * kChannels + 3] == 0 || shown.rgba[m * kChannels + 3] == 0) continue;
            for (unsigned c = 0; c < 3; ++c) {
                const double d = double(in.rgba[n * kChannels + c]) - shown.rgba[m * kChannels + c];
                plain += d * d;
                const double e = a[n * 3 + c] - b[m * 3 + c];
                blurred += e * e;
            }
            samples += 3;
        }
    f->psnr = Decibels(plain, samples);
    f->blurred = Decibels(blurred, samples);
}

// A text search rather than a parser: it takes the first place where the quoted key is directly
// followed by a colon, and reads the digits after it. For texel_bytes that skips 14 characters: 11
// of the name, two quotes and the colon. A key that is not there counts as 0, so a size the report
// leaves out adds nothing to the total.
unsigned long JsonNumber(const std::string& json, const std::string& key)
{
    const size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? 0 : std::stoul(json.substr(at + key.size() + 3));
}

double BestTime(const std::string& dir, const std::vector<std::string>& args)
{
    bench::Best best;
    for (unsigned i = 0; i < kTimedRuns; ++i) best.Add(bench::Measure(dir, args));
    if (best.status != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", args[0].c_str(), best.status);
        std::exit(1);
    }
    return best.seconds;
}

// Converts the picture in two steps: timed runs with the bare options first, then one untimed run
// that also writes the preview and the JSON report from which quality and size are taken. Each
// picture's output goes to the same out/o name, so the preview has to be read before the next
// conversion.
Figures RunOrbimconv(const std::string& dir, const std::string& input, const TypeCase& type,
                     const Encoder& encoder)
{
    std::vector<std::string> args = {"-t", type.name, "-q", "-j", "1", "-o", "out/o"};
    args.insert(args.end(), encoder.options.begin(), encoder.options.end());
    args.push_back(input);
    std::vector<std::string> timed = {ORBIMCONV_BINARY};
    timed.insert(timed.end(), args.begin(), args.end());
    Figures f;
    f.seconds = BestTime(dir, timed);
    // Inserted before the last element, so the input stays the final argument. `timed` was copied
    // earlier and does not get these options.
    args.insert(args.end() - 1, {"--preview", "--json"});
    const fixtures::RunResult run = fixtures::RunOrbimconv(args, dir);
    if (run.status != 0) {
        std::fprintf(stderr, "orbimconv %s %s: %s", type.name, input.c_str(), run.err.c_str());
        std::exit(1);
    }
    f.bytes = JsonNumber(run.out, "texel_bytes") + JsonNumber(run.out, "palette_bytes") +
              JsonNumber(run.out, "index_bytes");
    Compare(Read(dir + "/" + input), Read(dir + "/out/o.preview.png"), &f);
    return f;
}

// Keeps the top five bits and repeats the top three of them in the low bits, so 0 stays 0 and 255
// stays 255. 200 becomes 200 | 6 = 206, and so does 207.
unsigned char Shown(unsigned char v) { return static_cast<unsigned char>((v & 0xF8) | v >> 5); }

Figures RunPngquant(const std::string& dir, const std::string& input, const TypeCase& type,
                    const Encoder& encoder)
{
    std::vector<std::string> args = {"pngquant", "--speed", "3",        "--posterize",
                                     "3",        "--force", "--output", "out/q.png"};
    args.insert(args.end(), encoder.options.begin(), encoder.options.end());
    // The plain palette types show every texel opaque, so pngquant gets the
    // picture without its alpha, as the hardware would show its colours.
    args.insert(args.end(), {std::to_string(type.pngquantColours), "opaque/" + input});
    Figures f;
    f.seconds = BestTime(dir, args);
    orbimconv::Picture shown = Read(dir + "/out/q.png");
    std::set<unsigned> colours;
    for (size_t n = 0; n < size_t(shown.width) * shown.height; ++n) {
        // t points into `shown`, so the reduction to 5 bits happens in place and Compare below
        // sees the reduced colours.
        unsigned char* t = &shown.rgba[n * kChannels];
        for (unsigned c = 0; c < 3; ++c) t[c] = Shown(t[c]);
        // Colours are counted after the reduction, because two that differ in pngquant's output
        // may have become one; each is packed into a single number as the key.
        colours.insert(t[0] << 16 | t[1] << 8 | t[2]);
    }
    // Texels at the type's depth plus two bytes for each colour in use. A 256 x 256 picture in
    // palette16 with 16 colours takes 32768 + 32 = 32800 bytes.
    f.bytes =
        (unsigned long)shown.width * shown.height * type.bitsPerTexel / 8 + 2 * colours.size();
    // Compared with the picture as it came, not with the opaque copy: its alpha makes Compare skip
    // the same transparent source texels as it does for orbimconv.
    Compare(Read(dir + "/" + input), shown, &f);
    return f;
}

// Two smooth pictures the palette types band: a colour plane and a grey ramp.
std::vector<std::string> MakeGradients(const std::string& dir)
{
    std::vector<uint8_t> plane, ramp;
    for (unsigned y = 0; y < 256; ++y)
        for (unsigned x = 0; x < 256; ++x)
            plane.insert(plane.end(),
                         {uint8_t(x), uint8_t(y), uint8_t(255 - (x + y) / 2), uint8_t(255)});
    for (unsigned y = 0; y < 64; ++y)
        for (unsigned x = 0; x < 512; ++x) {
            // Red and green rise by one every two columns, from 0 to 255; blue rises half as fast,
            // from 64 to 191.
            const uint8_t v = uint8_t(x / 2);
            ramp.insert(ramp.end(), {v, v, uint8_t(v / 2 + 64), uint8_t(255)});
        }
    fixtures::WriteRgbaPng(dir + "/gradient-plane.png", 256, 256, plane);
    fixtures::WriteRgbaPng(dir + "/gradient-ramp.png", 512, 64, ramp);
    return {"gradient-plane.png", "gradient-ramp.png"};
}

// opaque/NAME: the picture with alpha 255 everywhere.
void WriteOpaque(const std::string& dir, const std::string& name)
{
    const orbimconv::Picture p = Read(dir + "/" + name);
    std::vector<uint8_t> rgba(p.rgba.get(), p.rgba.get() + size_t(p.width) * p.height * kChannels);
    for (size_t n = 3; n < rgba.size(); n += kChannels) rgba[n] = 255;
    fixtures::WriteRgbaPng(dir + "/opaque/" + name, p.width, p.height, rgba);
}

// Gathers the pictures in `dir`, each with its opaque copy for pngquant, and returns their file
// names. That order is the order of the table rows and of every results list.
std::vector<std::string> Pictures(const std::string& source, const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(source)) {
        if (entry.path().extension() != ".png") continue;
        fs::copy_file(entry.path(), dir + "/" + entry.path().filename().string(),
                      fs::copy_options::overwrite_existing);
        names.push_back(entry.path().filename().string());
        WriteOpaque(dir, names.back());
    }
    // A directory is listed in no fixed order; sorting gives the same rows on each run. The
    // gradients are added afterwards and come last.
    std::sort(names.begin(), names.end());
    // Checked before the gradients join the list, since after that it could not be empty.
    if (names.empty()) {
        std::fprintf(stderr, "no pictures in %s: run bash bench/quality_pictures.sh first\n",
                     source.c_str());
        std::exit(1);
    }
    for (const std::string& name : MakeGradients(dir)) {
        names.push_back(name);
        WriteOpaque(dir, name);
    }
    return names;
}

using Results = std::map<std::string, std::vector<Figures>>;  // encoder -> per picture

// psnr, blurred and bytes are means, but seconds is the total over the pictures; main divides it
// by their number for the mean row.
struct Summary {
    double psnr = 0, blurred = 0, seconds = 0, bytes = 0;
    // Starts far above the 99 dB given to equal pictures, so the first picture replaces it.
    double worst = 1e9;
    std::string worstName;
};

// all[i] has to belong to names[i]. An empty list skips the loop and returns the starting values.
Summary Summarise(const std::vector<Figures>& all, const std::vector<std::string>& names)
{
    Summary s;
    for (size_t i = 0; i < all.size(); ++i) {
        s.psnr += all[i].psnr / all.size();
        s.blurred += all[i].blurred / all.size();
        s.bytes += double(all[i].bytes) / all.size();
        s.seconds += all[i].seconds;
        if (all[i].psnr < s.worst) s.worst = all[i].psnr, s.worstName = names[i];
    }
    return s;
}

// The smallest difference a - b over the pictures, and where.
std::pair<double, std::string> LeastDifference(const std::vector<Figures>& a,
                                               const std::vector<Figures>& b,
                                               const std::vector<std::string>& names)
{
    std::pair<double, std::string> least{1e9, ""};
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].psnr - b[i].psnr < least.first) least = {a[i].psnr - b[i].psnr, names[i]};
    return least;
}

// Only prints: a missed target does not change the exit status. `met` is decided on the full
// value, so 0.296 against a limit of 0.3 shows as MISSED with 0.30.
void Target(bool met, const char* text, double value)
{
    std::printf("  [%s] %s: %.2f\n", met ? "met" : "MISSED", text, value);
}

void PrintTargets(const TypeCase& type, Results& r, const std::vector<std::string>& names)
{
    const Summary exact = Summarise(r["exact"], names), high = Summarise(r["high"], names);
    const std::string t = type.name;
    // palette256 and palette16 are judged against pngquant. palette4 also has pngquant columns,
    // but with 4 colours it falls to the last branch, where high only has to match exact, as for
    // a3i5 and a5i3.
    if (type.pngquantColours >= 16) {
        const Summary plain = Summarise(r["pngquant --nofs"], names);
        const Summary dithered = Summarise(r["pngquant"], names);
        const Summary highDither = Summarise(r["high --dither"], names);
        const auto least = LeastDifference(r["high"], r["pngquant --nofs"], names);
        Target(high.psnr >= plain.psnr + 0.3, "high mean PSNR - pngquant --nofs (>= 0.3)",
               high.psnr - plain.psnr);
        Target(least.first >= -0.3,
               ("high - pngquant --nofs, worst picture " + least.second + " (>= -0.3)").c_str(),
               least.first);
        Target(highDither.blurred >= dithered.blurred,
               "high --dither mean blurred PSNR - pngquant dithered (>= 0)",
               highDither.blurred - dithered.blurred);
        Target(high.seconds <= plain.seconds, "time high / pngquant --nofs (<= 1)",
               high.seconds / plain.seconds);
        Target(highDither.seconds <= dithered.seconds, "time high --dither / pngquant (<= 1)",
               highDither.seconds / dithered.seconds);
    } else if (t == "tex4x4") {
        const auto least = LeastDifference(r["high"], r["exact"], names);
        // The largest ratio of any one picture, not the ratio of the totals, so a picture that
        // grows cannot be offset by others that shrink.
        double bytes = 0;
        for (size_t i = 0; i < names.size(); ++i)
            bytes = std::max(bytes, double(r["high"][i].bytes) / r["exact"][i].bytes);
        Target(high.psnr >= exact.psnr + 2.0, "high mean PSNR - exact (>= 2.0)",
               high.psnr - exact.psnr);
        Target(least.first >= 0,
               ("high - exact, worst picture " + least.second + " (>= 0)").c_str(), least.first);
        Target(bytes <= 1.0, "largest bytes high / exact (<= 1)", bytes);
        Target(high.seconds <= 4 * exact.seconds, "time high / exact (<= 4)",
               high.seconds / exact.seconds);
    } else {
        const auto least = LeastDifference(r["high"], r["exact"], names);
        Target(least.first >= 0,
               ("high - exact, worst picture " + least.second + " (>= 0)").c_str(), least.first);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string source = argc > 1 ? argv[1] : "build/bench/quality-pictures";
    const std::string dir = (fs::temp_directory_path() / "orbim_quality_bench").string();
    // Clears what an earlier run left behind: the error paths call std::exit and never reach the
    // removal at the end.
    fs::remove_all(dir);
    fs::create_directories(dir + "/out");
    // Both folders have to exist before Pictures runs, as it writes the opaque copies at once.
    fs::create_directories(dir + "/opaque");
    const std::vector<std::string> names = Pictures(source, dir);
    // Types start at the third argument, so a directory must come before them. The std::min keeps
    // the range empty when no argument is given, and an empty set means every type.
    const std::set<std::string> only(argv + std::min(argc, 2), argv + argc);
    for (const TypeCase& type : kTypes) {
        if (!only.empty() && !only.count(type.name)) continue;
        Results results;
        std::printf("\n%s: PSNR RGB / blurred PSNR (dB), bytes, ms\n", type.name);
        std::printf("%-20s", "picture");
        for (const Encoder& e : kEncoders)
            if (Applies(e, type)) std::printf(" | %-27s", e.name);
        std::printf("\n");
        for (const std::string& name : names) {
            std::printf("%-20s", name.c_str());
            for (const Encoder& e : kEncoders) {
                if (!Applies(e, type)) continue;
                const Figures f =
                    e.pngquant ? RunPngquant(dir, name, type, e) : RunOrbimconv(dir, name, type, e);
                // Appended in the order of `names`, which Summarise and LeastDifference rely on to
                // name the right picture.
                results[e.name].push_back(f);
                std::printf(" | %5.2f %5.2f %7lu %5.0f", f.psnr, f.blurred, f.bytes,
                            f.seconds * 1000);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("%-20s", "mean");
        for (const Encoder& e : kEncoders) {
            if (!Applies(e, type)) continue;
            const Summary s = Summarise(results[e.name], names);
            std::printf(" | %5.2f %5.2f %7.0f %5.0f", s.psnr, s.blurred, s.bytes,
                        s.seconds * 1000 / names.size());
        }
        std::printf("\n%-20s", "worst picture");
        for (const Encoder& e : kEncoders) {
            if (!Applies(e, type)) continue;
            const Summary s = Summarise(results[e.name], names);
            std::printf(" | %5.2f %-21s", s.worst, s.worstName.c_str());
        }
        std::printf("\n");
        PrintTargets(type, results, names);
    }
    fs::remove_all(dir);
    return 0;
}
