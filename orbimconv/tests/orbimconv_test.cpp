// orbimconv run as a program on small generated PNGs: its blocks against the
// library's for the same settings, the preview against the decoder, the
// options that change a conversion, batches, the report and every failure
// with its status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "orbim/orbim.h"
#include "png_fixtures.h"
#include "png_io.h"
#include "run_orbimconv.h"

namespace fs = std::filesystem;
using fixtures::RunOrbimconv;
using Orbim::CDefaultColorProcessor;
using Orbim::CTexture;
using testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;
using Factor = CDefaultColorProcessor::tConvertFactor;

// A fresh directory for the running test.
std::string TestDir()
{
    // A parameterised test has slashes in its suite and test names. They become underscores so
    // that each test gets one directory directly under orbimconv_work.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const fs::path dir = fs::current_path() / "orbimconv_work" / name;
    // Tests compare the complete list of files, so leftovers of an earlier run would make them
    // fail. A second call within the same test empties the directory again.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

// A file that cannot be opened records a failure but does not end the test; the caller goes on
// with empty bytes.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Paths relative to dir, including those in subdirectories. They are sorted because directory
// iteration has no fixed order and the callers compare whole lists. Directories and pipes are left
// out.
std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The three outputs of one conversion as raw bytes: texels, palette and palette indices. The
// defaulted comparison checks sizes as well as contents, so a block with extra bytes at its end
// counts as different.
struct Blocks {
    Bytes tex, pal, pidx;
    bool operator==(const Blocks&) const = default;
};

// What a caller of the library gets for the same picture and processor.
Blocks ProcessorBlocks(unsigned width, unsigned height, const Bytes& rgba, CTexture::tType type,
                       Orbim::CColorProcessor& processor, unsigned padWidth = 0,
                       unsigned padHeight = 0)
{
    CTexture texture;
    texture.GetDirectColorImage().Create(width, height, 0, 0, 0);
    texture.GetAlphaImage().Create(width, height, 255);
    // Texels are numbered row by row with four bytes each: at width 16, n = 18 is x 2, y 1 and
    // starts at byte 72. Colour and alpha go into separate images of the texture.
    for (unsigned n = 0; n < width * height; ++n) {
        texture.GetDirectColorImage().SetValue(rgba[4 * n], rgba[4 * n + 1], rgba[4 * n + 2],
                                               n % width, n / width);
        texture.GetAlphaImage().SetValue(rgba[4 * n + 3], n % width, n / width);
    }
    texture.SetType(CTexture::TYPE_DIRECT);
    // Padding has to come before Convert so that the added texels are converted too. A padWidth of
    // 0 means no padding, whatever padHeight says.
    if (padWidth) texture.AlignmentImageSize(padWidth, padHeight);
    // The texture is given a pointer, so the caller's processor has to live until the conversion
    // is done.
    texture.SetColorProcessor(&processor);
    EXPECT_TRUE(texture.Convert(type));
    unsigned texel, palette, index;
    // Sizes first, then buffers of exactly those sizes, then the write. Both calls get the same
    // last argument so that the sizes belong to the data written.
    EXPECT_TRUE(Orbim::CXtf().GetDataByteSize(&texel, &palette, &index, &texture, false));
    Blocks blocks{Bytes(texel), Bytes(palette), Bytes(index)};
    // An empty vector may return a null data(). Reserving one byte gives it a real address in
    // practice while its size stays 0, so the comparison with the written files is unaffected.
    blocks.pal.reserve(1), blocks.pidx.reserve(1);
    Orbim::CXtf::tMemory memory{blocks.tex.data(),  texel, blocks.pal.data(), palette,
                                blocks.pidx.data(), index};
    EXPECT_TRUE(Orbim::CXtf().Write(&memory, &texture, false));
    return blocks;
}

// The same with the default processor and these settings.
Blocks LibraryBlocks(unsigned width, unsigned height, const Bytes& rgba, CTexture::tType type,
                     const Factor& factor, unsigned padWidth = 0, unsigned padHeight = 0)
{
    // The processor and the factor it points to both outlive the conversion, which is finished
    // when ProcessorBlocks returns.
    CDefaultColorProcessor processor;
    processor.SetConvertFactor(&factor);
    return ProcessorBlocks(width, height, rgba, type, processor, padWidth, padHeight);
}

// The blocks orbimconv wrote for NAME; a block it did not write is empty.
Blocks WrittenBlocks(const std::string& name)
{
    // The name is a path without its extension. The .tex file is required, so its absence is
    // recorded as a failure; the other two depend on the type and are read when they exist.
    Blocks blocks;
    blocks.tex = ReadFile(name + ".tex");
    if (fs::exists(name + ".pal")) blocks.pal = ReadFile(name + ".pal");
    if (fs::exists(name + ".pidx")) blocks.pidx = ReadFile(name + ".pidx");
    return blocks;
}

// Both sides are powers of two from 8 to 1024, so a conversion at this size prints no size warning
// and tests can expect an empty error output.
constexpr unsigned kWidth = 16, kHeight = 8;  // sides the hardware takes

// Returns the bare name, not the full path, because orbimconv is run inside dir. A call can
// therefore stand directly in an argument list.
std::string WritePicture(const std::string& dir, const std::string& name, unsigned width = kWidth,
                         unsigned height = kHeight)
{
    fixtures::WriteRgbaPng(dir + "/" + name, width, height, fixtures::TestPicture(width, height));
    return name;
}

// The name serves twice, as the value given to -t and as the first part of the generated test
// name.
struct TypeCase {
    const char* name;
    CTexture::tType type;
};
constexpr TypeCase kTypes[] = {
    {"palette4", CTexture::TYPE_PALETTE4},
    {"palette16", CTexture::TYPE_PALETTE16},
    {"palette256", CTexture::TYPE_PALETTE256},
    {"a3i5", CTexture::TYPE_A3I5},
    {"a5i3", CTexture::TYPE_A5I3},
    {"tex4x4", CTexture::TYPE_TEX4X4},
    {"direct", CTexture::TYPE_DIRECT},
};

// Settings made by `set` from all-zero ones.
Factor Settings(void (*set)(Factor&))
{
    // Value-initialised, so every setting that the function leaves alone is zero. The parameter is
    // a plain function pointer, so the lambdas passed in cannot capture anything.
    Factor factor{};
    set(factor);
    return factor;
}

// Pairs a --transparency value with the library settings that must give the same blocks.
struct TransparencyCase {
    const char* option;
    Factor factor;
};
// The order matters: the quality test takes the alpha settings from index 1.
const TransparencyCase kTransparencies[] = {
    {"none", {}},
    {"alpha", Settings([](Factor& f) { f.bTransparency = f.bUseAlphaImage = true; })},
    {"key=FF00ff", Settings([](Factor& f) {
         // The option mixes upper and lower case hex digits on purpose of comparison: FF, 00 and
         // ff have to be read as 255, 0 and 255.
         f.bTransparency = true, f.transparentColor = {255, 0, 255};
     })},
};

// GoogleTest finds these by argument-dependent lookup, so they stay in the namespace of the two
// types. Without them a failing case would be shown as raw bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const TransparencyCase& c, std::ostream* out) { *out << c.option; }

// Seven types combined with three transparency settings make 21 cases.
class EveryTypeAndTransparency
    : public testing::TestWithParam<std::tuple<TypeCase, TransparencyCase>> {};

TEST_P(EveryTypeAndTransparency, WritesTheLibrarysBlocks)
{
    const auto& [type, transparency] = GetParam();
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    const auto run =
        RunOrbimconv({"-t", type.name, "--transparency", transparency.option, "pic.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The direct type sets bit 15 from the alpha whatever the option says.
    const bool ignored = type.type == CTexture::TYPE_DIRECT && transparency.option != std::string("none");
    // The complete error output is compared, so the combinations without this warning have to be
    // silent.
    EXPECT_EQ(run.err, ignored ? "orbimconv: warning: --transparency does not apply to direct: bit 15 of each texel "
                                 "is set where the picture's alpha is above 0 and clear where it is 0\n"
                               : "");
    const Bytes rgba = fixtures::TestPicture(kWidth, kHeight);
    EXPECT_EQ(WrittenBlocks(dir + "/pic"),
              LibraryBlocks(kWidth, kHeight, rgba, type.type, transparency.factor));
    // Checked apart from the contents because WrittenBlocks treats a missing file and an empty one
    // alike. A palette file belongs to every type but direct, an index file to tex4x4 alone.
    EXPECT_EQ(fs::exists(dir + "/pic.pal"), type.type != CTexture::TYPE_DIRECT);
    EXPECT_EQ(fs::exists(dir + "/pic.pidx"), type.type == CTexture::TYPE_TEX4X4);
}

INSTANTIATE_TEST_SUITE_P(Orbimconv, EveryTypeAndTransparency,
                         testing::Combine(testing::ValuesIn(kTypes),
                                          testing::ValuesIn(kTransparencies)),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the text is cut at the equals sign: "palette4_key=FF00ff"
                             // becomes "palette4_key". Without one, find returns npos and substr
                             // keeps the whole name.
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param).option;
                             return name.substr(0, name.find('='));
                         });

// The preview is the decoder's reading of the very blocks written, with
// transparency by alpha or by a key colour.
TEST(Orbimconv, PreviewShowsTheWrittenBlocks)
{
    // Decodes the written files with the library and compares the result texel by texel with the
    // preview PNG. This ties the preview to the bytes on disk, not merely to the source picture.
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    for (const std::string transparency : {"alpha", "key=FF00ff"}) {
        for (const char* type : {"tex4x4", "palette16", "a3i5"}) {
            SCOPED_TRACE(transparency);
            const auto run =
                RunOrbimconv({"-t", type, "--transparency", transparency, "--preview", "pic.png"}, dir);
            ASSERT_EQ(run.status, 0) << run.err;
            Blocks blocks = WrittenBlocks(dir + "/pic");
            // As in ProcessorBlocks, this keeps the addresses of empty blocks from being null
            // without changing their sizes.
            blocks.pal.reserve(1), blocks.pidx.reserve(1);
            // Holds pointers into blocks, which therefore must not be resized or destroyed before
            // the decoder has read them.
            const Orbim::CXtf::tMemory memory{blocks.tex.data(),  unsigned(blocks.tex.size()),
                                              blocks.pal.data(),  unsigned(blocks.pal.size()),
                                              blocks.pidx.data(), unsigned(blocks.pidx.size())};
            const auto typeId = std::string(type) == "tex4x4"      ? CTexture::TYPE_TEX4X4
                                : std::string(type) == "palette16" ? CTexture::TYPE_PALETTE16
                                                                   : CTexture::TYPE_A3I5;
            // The type and size are passed in from the test, since the memory description holds
            // just addresses and byte counts.
            const Orbim::CXtfDecoder::tFormat format{typeId, kWidth, kHeight, true};
            CTexture shown;
            ASSERT_TRUE(Orbim::CXtfDecoder().Read(&shown, &memory, &format));

            orbimconv::Picture preview;
            std::string error;
            ASSERT_TRUE(orbimconv::ReadPng(dir + "/pic.preview.png", 65535, &preview, &error)) << error;
            // The size is asserted before the loop because the loop reads kWidth * kHeight texels
            // from the preview's buffer.
            ASSERT_EQ(preview.width, kWidth);
            ASSERT_EQ(preview.height, kHeight);
            for (unsigned n = 0; n < kWidth * kHeight; ++n) {
                const uint8_t* p = preview.rgba.get() + 4 * n;
                unsigned char r, g, b, a;
                shown.GetDirectColorImage().GetValue(&r, &g, &b, n % kWidth, n / kWidth);
                shown.GetAlphaImage().GetValue(&a, n % kWidth, n / kWidth);
                // ASSERT ends the test at the first differing texel, where EXPECT could report up
                // to 128 of them for one mistake.
                ASSERT_EQ(Bytes(p, p + 4), Bytes({r, g, b, a})) << type << " texel " << n;
            }
            // The picture's first texels have alpha below 128, and its top left 3x3
            // texels are the key colour: transparent either way.
            EXPECT_EQ(Bytes(preview.rgba.get(), preview.rgba.get() + 4), Bytes(4, 0)) << type;
            // The 3 x 3 mask below describes the key colour alone; with alpha, transparency
            // follows the picture's own alpha values.
            if (transparency == "alpha") continue;
            for (unsigned n = 0; n < kWidth * kHeight; ++n) {
                // At width 16, n = 34 is x 2, y 2 and belongs to the key square, while n = 35 is x
                // 3, y 2 and has to be opaque.
                const bool key = n % kWidth < 3 && n / kWidth < 3;
                EXPECT_EQ(preview.rgba[4 * n + 3], key ? 0 : 255) << type << " texel " << n;
            }
        }
    }
}

TEST(Orbimconv, PadsOnlyWhenAsked)
{
    // Neither 10 nor 6 is a multiple of tex4x4's block side of 4. The plain run has to refuse the
    // picture and write nothing; with --pad the sides become the next multiples, 12 and 8.
    const std::string dir = TestDir();
    WritePicture(dir, "odd.png", 10, 6);
    auto run = RunOrbimconv({"-t", "tex4x4", "odd.png"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("orbimconv: odd.png: 10 x 6: "));
    EXPECT_THAT(run.err, HasSubstr("pad enlarges them"));
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"odd.png"});

    run = RunOrbimconv({"-t", "tex4x4", "--pad", "odd.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The reference is padded to 12 x 8 before it is converted, so the contents of the added
    // texels are compared too.
    EXPECT_EQ(WrittenBlocks(dir + "/odd"),
              LibraryBlocks(10, 6, fixtures::TestPicture(10, 6), CTexture::TYPE_TEX4X4, {}, 12, 8));
}

// The fixed palette's pixels are the palette; with a bare "key" its first
// colour is the key colour.
TEST(Orbimconv, FixedPaletteIsThePicturesColours)
{
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    // Five RGBA pixels. The last one has alpha 0 and is still expected in the palette, so a
    // palette picture's alpha has no effect on its colours.
    const Bytes colours = {255, 0,   255, 255, 0, 255, 0,   255, 0,   0,
                           255, 255, 9,   9,   9, 255, 250, 250, 250, 0};
    fixtures::WriteRgbaPng(dir + "/palette.png", 5, 1, colours);
    Orbim::CColorPalette fixed;
    fixed.Create(5, 0, 0, 0);
    // Takes three bytes of every four, leaving out the alpha.
    for (unsigned i = 0; i < 5; ++i)
        fixed.SetValue(colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], i);
    const Bytes rgba = fixtures::TestPicture(kWidth, kHeight);
    for (bool key : {false, true}) {
        std::vector<std::string> args = {"-t", "palette16", "--fixed-palette", "palette.png",
                                         "pic.png"};
        if (key) args.insert(args.end(), {"--transparency", "key"});
        const auto run = RunOrbimconv(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        Factor factor{};
        factor.pFixedPalette = &fixed;
        // With a bare "key" the key colour's own field stays zero and the alpha flag stays off;
        // transparency is simply switched on beside the fixed palette.
        factor.bTransparency = key;
        const Blocks expected =
            LibraryBlocks(kWidth, kHeight, rgba, CTexture::TYPE_PALETTE16, factor);
        EXPECT_EQ(WrittenBlocks(dir + "/pic"), expected) << key;
        // Literal bytes, so the test does not rest on the library agreeing with itself. Each
        // colour is a little-endian 16-bit value with red in the low five bits: 9, 9, 9 becomes 1,
        // 1, 1 after dropping three bits, which is 0x0421 and is stored as 21 04. Five colours
        // give ten bytes, with no filling up to 16 entries.
        EXPECT_EQ(expected.pal, Bytes({0x1F, 0x7C, 0xE0, 0x03, 0, 0x7C, 0x21, 0x04, 0xFF, 0x7F}));
    }
}

// --share and --algorithm reach the processor as the library's settings.
TEST(Orbimconv, Tex4x4SettingsReachTheProcessor)
{
    using Algorithm = CDefaultColorProcessor::tAlgorithm;
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png", 32, 32);
    const Bytes rgba = fixtures::TestPicture(32, 32);
    // The palette size without sharing, against which the sharing cases are measured. A 32 x 32
    // picture has 64 blocks of 4 x 4, which gives sharing something to work on.
    const size_t unshared = LibraryBlocks(32, 32, rgba, CTexture::TYPE_TEX4X4, {}).pal.size();
    struct Case {
        std::vector<std::string> options;
        bool share;
        tORBRGB tolerance;
        Algorithm algorithm;
    };
    // A single number is the tolerance of all three channels, and three numbers are red, green and
    // blue. "--share 0" still switches sharing on, with zero tolerance, which differs from leaving
    // the option out.
    const Case cases[] = {
        {{"--share", "3"}, true, {3, 3, 3}, Algorithm::ALGORITHM_HILOW},
        {{"--share", "1,2,6"}, true, {1, 2, 6}, Algorithm::ALGORITHM_HILOW},
        {{"--algorithm", "hilow-linear"}, false, {}, Algorithm::ALGORITHM_HILOW_LINEAR},
        {{"--algorithm", "roundrobin"}, false, {}, Algorithm::ALGORITHM_ROUNDROBIN},
        {{"--algorithm", "roundrobin-linear", "--share", "0"},
         true,
         {},
         Algorithm::ALGORITHM_ROUNDROBIN_LINEAR},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"-t", "tex4x4", "pic.png"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const auto run = RunOrbimconv(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        Factor factor{};
        factor.bSharePalette = c.share;
        factor.shareTolerance = c.tolerance;
        factor.algorithm = c.algorithm;
        const Blocks expected = LibraryBlocks(32, 32, rgba, CTexture::TYPE_TEX4X4, factor);
        EXPECT_EQ(WrittenBlocks(dir + "/pic"), expected) << c.options[1];
        // Shows that the tolerance makes a difference for this picture; equal blocks alone would
        // not prove that. With zero tolerance no smaller palette is demanded.
        if (c.tolerance.red) {
            EXPECT_LT(expected.pal.size(), unshared) << c.options[1];
        }
    }
}

// --quality and --dither give the quality processor's blocks; the default is
// the exact conversion; both settings are in the report and the JSON line.
TEST(Orbimconv, QualityAndDitherReachTheProcessor)
{
    using Quality = Orbim::QualitySettings::Quality;
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    const Bytes rgba = fixtures::TestPicture(kWidth, kHeight);
    const Factor alpha = kTransparencies[1].factor;
    // The settings list the quality, the dither strength and the library's factor. The cases also
    // cover the ways of writing the options: a value after a space or an equals sign, a bare
    // --dither meaning 1, and .75 without a leading zero. The strengths are exact binary
    // fractions, so parsing cannot round them differently from the literals.
    struct Case {
        std::vector<std::string> args;
        CTexture::tType type;
        Orbim::QualitySettings settings;
    } cases[] = {
        {{"-t", "palette16", "--quality", "high"},
         CTexture::TYPE_PALETTE16,
         {Quality::kHigh, 0, {}}},
        {{"-t", "palette4", "--quality=high", "--dither"},
         CTexture::TYPE_PALETTE4,
         {Quality::kHigh, 1, {}}},
        {{"-t", "a3i5", "--dither=0.5", "--transparency", "alpha"},
         CTexture::TYPE_A3I5,
         {Quality::kExact, 0.5f, alpha}},
        {{"-t", "a5i3", "--quality", "high", "--dither=.75", "--transparency", "alpha"},
         CTexture::TYPE_A5I3,
         {Quality::kHigh, 0.75f, alpha}},
    };
    for (Case& c : cases) {
        // Comes right after the bare --dither of the second case, which must not take the file
        // name as its value.
        c.args.push_back("pic.png");
        const auto run = RunOrbimconv(c.args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        // A new processor for each case, so nothing carries over from one set of settings to the
        // next.
        Orbim::CQualityColorProcessor processor(c.settings);
        EXPECT_EQ(WrittenBlocks(dir + "/pic"),
                  ProcessorBlocks(kWidth, kHeight, rgba, c.type, processor))
            << c.args[1] << " " << c.args[2];
    }
    // Naming the default values explicitly has to give the same blocks as CDefaultColorProcessor,
    // which LibraryBlocks uses, and not merely something close to them.
    for (const char* exact : {"--quality=exact", "--dither=0"}) {
        ASSERT_EQ(RunOrbimconv({"-t", "palette16", exact, "pic.png"}, dir).status, 0);
        EXPECT_EQ(WrittenBlocks(dir + "/pic"),
                  LibraryBlocks(kWidth, kHeight, rgba, CTexture::TYPE_PALETTE16, {}));
    }
    auto run = RunOrbimconv(
        {"-t", "a5i3", "--quality", "high", "--dither=0.25", "--report", "pic.png"}, dir);
    EXPECT_THAT(run.out, HasSubstr("pic.png: a5i3 16 x 8, quality high, dither 0.25, "));
    run = RunOrbimconv({"-t", "palette4", "--json", "pic.png"}, dir);
    EXPECT_THAT(run.out, HasSubstr("\"height\":8,\"quality\":\"exact\",\"dither\":0,\"colors\""));
}

// Several inputs land in one directory, named after their files; the same
// bytes and the same lines come out whatever the number of jobs.
TEST(Orbimconv, SeveralInputsIntoADirectory)
{
    // Converts the same three pictures with one job and then with three, into separate
    // directories. The inputs come from different folders, and one has its extension in capitals,
    // which has to be removed all the same.
    const std::string dir = TestDir();
    fs::create_directories(dir + "/in/sub");
    WritePicture(dir, "in/a.png");
    WritePicture(dir, "in/sub/b.PNG", 8, 16);
    WritePicture(dir, "in/c.png", 32, 8);
    std::vector<std::string> outputs[2];
    std::string lines[2];
    for (int pass = 0; pass < 2; ++pass) {
        const std::string out = pass ? "out3" : "out1";
        fs::create_directories(dir + "/" + out);
        const auto run = RunOrbimconv({"-t", "palette16", "--json", "-j", pass ? "3" : "1", "-o",
                                       out, "in/a.png", "in/sub/b.PNG", "in/c.png"},
                                      dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // no progress line off a terminal
        outputs[pass] = FilesIn(dir + "/" + out);
        lines[pass] = run.out;
        // On the second pass this compares the files made by three jobs with those made by one.
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(WrittenBlocks(dir + "/out1/" + name),
                      WrittenBlocks(dir + "/" + out + "/" + name));
    }
    EXPECT_EQ(outputs[0],
              (std::vector<std::string>{"a.pal", "a.tex", "b.pal", "b.tex", "c.pal", "c.tex"}));
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(lines[1], lines[0]);
    // The text before the name, {"input":", is ten characters long, so the first line has to be
    // that of the first argument.
    EXPECT_EQ(lines[0].find("in/a.png"), 10u);
    // Output follows the order of the arguments, even when a later picture could be finished
    // earlier.
    EXPECT_LT(lines[0].find("in/sub/b.PNG"), lines[0].find("in/c.png"));
}

TEST(Orbimconv, InputsThatWouldShareOutputsAreRefused)
{
    // Both inputs reduce to out/p. The first keeps the name and is converted; the second is
    // refused with a message naming both, and the status is 1.
    const std::string dir = TestDir();
    fs::create_directories(dir + "/x");
    fs::create_directories(dir + "/y");
    fs::create_directories(dir + "/out");
    WritePicture(dir, "x/p.png");
    WritePicture(dir, "y/p.png");
    const auto run = RunOrbimconv({"-t", "direct", "-o", "out", "x/p.png", "y/p.png"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.err,
        "orbimconv: y/p.png: its outputs would replace those of x/p.png (both named out/p)\n");
    EXPECT_EQ(FilesIn(dir + "/out"), std::vector<std::string>{"p.tex"});
}

TEST(Orbimconv, JsonAndReportGiveEveryFigure)
{
    const std::string dir = TestDir();
    // Colours a 5-bit channel shows exactly, all opaque: a direct texture
    // shows the picture unchanged.
    Bytes exact;
    for (unsigned n = 0; n < 16; ++n) {
        // Widens a 5-bit value to 8 bits by repeating its top bits: n = 15 gives 120 | 3 = 123.
        // The complement, 255 - 123 = 132, is the widened form of 16, so green survives as well,
        // as does the constant blue of 132.
        const uint8_t c = uint8_t(n << 3 | n >> 2);
        exact.insert(exact.end(), {c, uint8_t(255 - c), 132, 255});
    }
    fixtures::WriteRgbaPng(dir + "/exact.png", 4, 4, exact);
    WritePicture(dir, "pic.png");
    auto run = RunOrbimconv({"-t", "direct", "--json", "exact.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // Sixteen texels of two bytes make 32 texel bytes. Nothing is lost, so both PSNR values are
    // infinite and appear as null.
    EXPECT_EQ(run.out,
              "{\"input\":\"exact.png\",\"type\":\"direct\",\"width\":4,\"height\":4,"
              "\"quality\":\"exact\",\"dither\":0,\"colors\":16,"
              "\"texel_bytes\":32,\"palette_bytes\":0,\"index_bytes\":0,\"psnr_rgb\":null,\"psnr_"
              "alpha\":null}\n");

    // The picture already has sides the hardware takes, so --align must leave it at 16 x 8.
    run = RunOrbimconv({"-t", "tex4x4", "--json", "--align", "pic.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const Blocks blocks = WrittenBlocks(dir + "/pic");
    // 128 texels of two bits make 32 bytes, and eight blocks with two index bytes each make 16.
    // The number of colours depends on the conversion, so it is taken from the written palette at
    // two bytes a colour.
    const std::string sizes =
        "\"width\":16,\"height\":8,\"quality\":\"exact\",\"dither\":0,\"colors\":" +
        std::to_string(blocks.pal.size() / 2) +
        ",\"texel_bytes\":32,\"palette_bytes\":" + std::to_string(blocks.pal.size()) +
        ",\"index_bytes\":16,\"psnr_rgb\":";
    EXPECT_THAT(run.out, HasSubstr(sizes));
    // MatchesRegex has to match the complete output, hence the leading ".*". The RGB figure must
    // be a number with two decimals, so null would fail here.
    EXPECT_THAT(run.out, testing::MatchesRegex(
                             ".*\"psnr_rgb\":[0-9]+\\.[0-9][0-9],\"psnr_alpha\":[0-9.]+\\}\n"));

    // Sixteen colours cannot fit into four entries, so the RGB figure is finite, while the alpha
    // is opaque throughout and stays infinite. Sixteen texels of two bits take 4 bytes.
    run = RunOrbimconv({"-t", "palette4", "--report", "exact.png"}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, testing::MatchesRegex(
                             "exact.png: palette4 4 x 4, quality exact, dither 0, 4 colours, "
                             "texel 4 B, palette 8 B, "
                             "index 0 B, PSNR RGB [0-9]+\\.[0-9][0-9] dB, alpha inf dB\n"));
}

// Each failing picture is named with its reason and skipped; the others are
// still converted, and the status is 1.
TEST(Orbimconv, FailedPicturesAreSkipped)
{
    const std::string dir = TestDir();
    WritePicture(dir, "good.png");
    WritePicture(dir, "wide.png", 1100, 8);
    WritePicture(dir, "cut.png");
    // A PNG's end chunk is 12 bytes long, so cutting 30 removes more than that chunk. The
    // signature is intact, which separates this failure from that of text.png.
    fs::resize_file(dir + "/cut.png", fs::file_size(dir + "/cut.png") - 30);
    std::ofstream(dir + "/text.png") << "BOGUS";
    const auto run = RunOrbimconv({"-t", "palette16", "--align", "missing.png", "text.png",
                                   "cut.png", "wide.png", "good.png"},
                                  dir);
    EXPECT_EQ(run.status, 1);
    // The messages follow the order of the arguments. For cut.png the reason is left open and just
    // the prefix is fixed.
    EXPECT_THAT(run.err, testing::StartsWith("orbimconv: missing.png: No such file or directory\n"
                                             "orbimconv: text.png: not a PNG file\n"
                                             "orbimconv: cut.png: "));
    EXPECT_THAT(
        run.err,
        HasSubstr("\norbimconv: wide.png: 1100 x 8: the picture is larger than the writer accepts "
                  "with align (sides up to 1024)\n"));
    // One line for each of the four failures, so no picture is reported twice and good.png causes
    // no message.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 4);
    // The good picture comes last, so its files show that the batch went on after all four
    // failures.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"cut.png", "good.pal", "good.png", "good.tex",
                                                      "text.png", "wide.png"}));
}

// A batch ended by a signal leaves whole pictures only: every block under a
// final name complete, every temporary file removed.
TEST(Orbimconv, AnInterruptedBatchLeavesOnlyWholeFiles)
{
    const std::string dir = TestDir();
    fs::create_directories(dir + "/out");
    std::vector<std::string> args = {"-t", "tex4x4", "-j", "2", "-o", "out"};
    for (int i = 0; i < 24; ++i)
        args.push_back(WritePicture(dir, "p" + std::to_string(i) + ".png", 512, 512));
    const int child = fixtures::StartOrbimconv(args, dir);
    // Meant to land in the middle of the batch, but the timing is not guaranteed. The checks
    // therefore also accept a run that ended normally before the signal.
    usleep(400 * 1000);
    kill(child, SIGTERM);
    int status = 0;
    // The directory may be listed only after the child has ended; until then it could still be
    // creating or renaming files.
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0);
    const Blocks whole =
        LibraryBlocks(512, 512, fixtures::TestPicture(512, 512), CTexture::TYPE_TEX4X4, {});
    // Which pictures got finished is unknown, so the files found decide what is checked. A .tex
    // file must have its .pal and .pidx beside it and the full size of the reference; its contents
    // are not compared.
    for (const std::string& name : FilesIn(dir + "/out")) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        if (name.ends_with(".tex")) {
            const std::string base = dir + "/out/" + name.substr(0, name.size() - 4);
            EXPECT_TRUE(fs::exists(base + ".pal") && fs::exists(base + ".pidx")) << name;
            EXPECT_EQ(fs::file_size(base + ".tex"), whole.tex.size()) << name;
        }
    }
}

// Stopped at many moments while eight workers create small files as fast as
// they can, a batch leaves no pending file behind, whichever signal stops it.
TEST(Orbimconv, KilledBatchesLeaveNoPendingFiles)
{
    const std::string dir = TestDir();
    std::vector<std::string> args = {"-t", "palette4", "--preview", "-j", "8", "-o", "out"};
    for (int i = 0; i < 400; ++i)
        args.push_back(WritePicture(dir, "p" + std::to_string(i) + ".png", 8, 8));
    // Delays of 2, 5, 8 and so on up to 38 ms are 13 moments for each of three signals, 39 runs in
    // all. The pictures are written once, and the output directory is made anew before each run.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (int delayMs = 2; delayMs <= 40; delayMs += 3) {
            fs::remove_all(dir + "/out");
            fs::create_directories(dir + "/out");
            const int child = fixtures::StartOrbimconv(args, dir);
            usleep(useconds_t(delayMs) * 1000);
            kill(child, signal);
            int status = 0;
            // The child's status is not examined, because a run may finish before its signal
            // arrives. Waiting is still needed so that the listing below sees the final state.
            waitpid(child, &status, 0);
            for (const std::string& name : FilesIn(dir + "/out"))
                EXPECT_EQ(name.find(".tmp"), std::string::npos)
                    << name << " after " << strsignal(signal) << " at " << delayMs << " ms";
        }
    }
}

// The progress line appears on a terminal only, and not with --quiet.
TEST(Orbimconv, ProgressOnATerminal)
{
    const std::string dir = TestDir();
    const std::vector<std::string> args = {"-t", "palette4", WritePicture(dir, "a.png"),
                                           WritePicture(dir, "b.png")};
    // The count has to reach the total, so the line is still updated for the last picture.
    EXPECT_THAT(fixtures::RunOrbimconvOnTerminal(args, dir),
                HasSubstr("orbimconv: 2/2 pictures, "));
    std::vector<std::string> quiet = args;
    quiet.push_back("-q");
    // The expected text is empty, so -q must leave the terminal without any output. It also stands
    // after the inputs here, where options are accepted too.
    EXPECT_EQ(fixtures::RunOrbimconvOnTerminal(quiet, dir), "");
}

// A missing output directory is a failure of the picture, with status 1, and not bad usage. The
// message names the .tex path that could not be made, and neither a block nor the preview may be
// left behind.
TEST(Orbimconv, UnwritableOutputFailsWithoutLeavingFiles)
{
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    const auto run =
        RunOrbimconv({"-t", "tex4x4", "--preview", "-o", "no/such/dir/pic", "pic.png"}, dir);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "orbimconv: pic.png: no/such/dir/pic.tex: No such file or directory\n");
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"pic.png"});
}

// The size limit is checked before decoding and can be raised; a pipe is
// refused instead of waited on.
TEST(Orbimconv, RefusesPicturesAboveTheLimitAndInputsThatAreNoFiles)
{
    const std::string dir = TestDir();
    WritePicture(dir, "big.png", 20, 12);
    // Nobody opens this pipe for writing, so a program that simply opened it for reading would
    // block and the test would hang.
    ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
    // One side above the limit is enough: 20 exceeds 16 although 12 does not.
    const auto refused = RunOrbimconv({"-t", "palette16", "--max-size", "16", "big.png", "pipe.png"}, dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "orbimconv: big.png: 20 x 12 pixels is larger than the limit of 16 x 16\n"
                           "orbimconv: pipe.png: not a regular file\n");
    // The limit itself is allowed, so 20 admits a picture 20 wide.
    EXPECT_EQ(RunOrbimconv({"-t", "palette16", "--max-size", "20", "big.png"}, dir).status, 0);
}

TEST(Orbimconv, BadUsageEndsWithStatus2)
{
    const std::string dir = TestDir();
    WritePicture(dir, "pic.png");
    WritePicture(dir, "two.png");
    // Wrong or missing values, options that do not suit the type, and pairs that exclude each
    // other. Some of them are valid elsewhere: --dither is refused for tex4x4 and direct, --share
    // for palette16, and a key with its own colour beside a fixed palette. With two inputs, -o has
    // to name an existing directory.
    const std::vector<std::vector<std::string>> cases = {
        {"pic.png"},
        {"-t", "BOGUS", "pic.png"},
        {"-t", "tex4x4"},
        {"-t", "palette16", "--transparency", "key=12345", "pic.png"},
        {"-t", "palette16", "--transparency", "BOGUS", "pic.png"},
        {"-t", "tex4x4", "--share", "32", "pic.png"},
        {"-t", "tex4x4", "--share", "1,2", "pic.png"},
        {"-t", "palette16", "--share", "1", "pic.png"},
        {"-t", "tex4x4", "--algorithm", "BOGUS", "pic.png"},
        {"-t", "direct", "--fixed-palette", "pic.png", "pic.png"},
        {"-t", "palette16", "--fixed-palette", "pic.png", "--transparency", "key=000000",
         "pic.png"},
        {"-t", "palette16", "-j", "0", "pic.png"},
        {"-t", "palette16", "--max-size", "0", "pic.png"},
        {"-t", "palette16", "--max-size", "65536", "pic.png"},
        {"-t", "palette16", "--report", "--json", "pic.png"},
        {"-t", "palette16", "-o", "nowhere", "pic.png", "two.png"},
        {"-t", "palette16", "--bogus", "pic.png"},
        {"-t", "palette16", "-x", "pic.png"},
        {"-t", "palette16", "--quality", "BOGUS", "pic.png"},
        {"-t", "palette16", "--dither=1.5", "pic.png"},
        {"-t", "palette16", "--dither=-0.5", "pic.png"},
        {"-t", "palette16", "--dither=BOGUS", "pic.png"},
        {"-t", "palette16", "--dither=", "pic.png"},
        {"-t", "tex4x4", "--dither", "pic.png"},
        {"-t", "direct", "--dither=0.5", "pic.png"},
        {"pic.png", "-t", "palette16", "--quality"},
        {"pic.png", "-t"},
    };
    for (const auto& args : cases) {
        const auto run = RunOrbimconv(args, dir);
        EXPECT_EQ(run.status, 2) << args[1];
        // The first line gives the reason and the usage text follows it, both on the error output.
        // Status 2 tells these cases apart from pictures that fail, which give 1.
        EXPECT_THAT(run.err,
                    testing::MatchesRegex("orbimconv: [^\n]+\nUsage: orbimconv -t TYPE .*"))
            << args[1];
        EXPECT_EQ(run.out, "");
    }
    // Checked once after all the cases: none of them may have converted a picture before the
    // mistake was found.
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"pic.png", "two.png"}));
}

TEST(Orbimconv, HelpAndVersionGoToStandardOutput)
{
    const std::string dir = TestDir();
    // Neither call names a type or an input, which would otherwise be bad usage, so these options
    // have to be handled before that check.
    auto run = RunOrbimconv({"--help"}, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_THAT(run.out, testing::StartsWith("Usage: orbimconv -t TYPE [options] INPUT.png"));
    for (const char* option :
         {"--type", "--transparency", "--algorithm", "--share", "--fixed-palette", "--pad",
          "--align", "--output", "--preview", "--report", "--json", "--jobs", "--quiet"})
        EXPECT_THAT(run.out, HasSubstr(option));
    EXPECT_EQ(run.err, "");
    run = RunOrbimconv({"--version"}, dir);
    EXPECT_EQ(run.status, 0);
    // Just the prefix is compared, so a new version number does not break the test.
    EXPECT_THAT(run.out, testing::StartsWith("orbimconv (Orbim) "));
}

}  // namespace

namespace {

// What converts but would not be what the user meant is said once, and
// -o takes off an extension of orbimconv's own only.
TEST(Orbimconv, WarningsAndOutputNames)
{
    // Each case runs on its own picture size and lists the expected error output and the files
    // that should appear.
    struct Case {
        std::vector<std::string> args;
        unsigned width, height;
        std::string err;
        std::vector<std::string> files;  // besides the picture
    };
    const std::string side =
        "orbimconv: warning: pic.png: 12 x 8 is no texture size the hardware can use (sides "
        "powers of two from 8 to 1024); --align enlarges it to one\n";
    // 12 is not a power of two and brings the warning, while 1024 is the largest accepted side and
    // does not. For the names, .tex, .pidx and .preview.png are taken off the value of -o, but .v1
    // is kept, so the result is p.v1.tex.
    const Case cases[] = {
        {{"-t", "palette16", "pic.png"}, 12, 8, side, {"pic.pal", "pic.tex"}},
        {{"-t", "palette16", "--align", "pic.png"}, 12, 8, "", {"pic.pal", "pic.tex"}},
        {{"-t", "palette16", "pic.png"}, 1024, 8, "", {"pic.pal", "pic.tex"}},
        {{"-t", "palette16", "-o", "p000.tex", "pic.png"}, 16, 8, "", {"p000.pal", "p000.tex"}},
        {{"-t", "tex4x4", "-o", "p.pidx", "pic.png"}, 16, 8, "", {"p.pal", "p.pidx", "p.tex"}},
        {{"-t", "direct", "--preview", "-o", "p.preview.png", "pic.png"}, 16, 8, "",
         {"p.preview.png", "p.tex"}},
        {{"-t", "direct", "-o", "p.v1", "pic.png"}, 16, 8, "", {"p.v1.tex"}},
    };
    for (const Case& c : cases) {
        // Called for every case, so each one starts with an empty directory and sees none of the
        // previous case's files.
        const std::string dir = TestDir();
        WritePicture(dir, "pic.png", c.width, c.height);
        const auto run = RunOrbimconv(c.args, dir);
        EXPECT_EQ(run.status, 0) << run.err;
        // An exact comparison, so a warning printed twice would fail, as would a warning where
        // none is expected.
        EXPECT_EQ(run.err, c.err) << c.args.back();
        std::vector<std::string> files = c.files;
        files.push_back("pic.png");
        // The picture's name falls between the output names, and FilesIn returns a sorted list, so
        // this one has to be sorted after the addition.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(FilesIn(dir), files) << c.args[3];
    }
}

}  // namespace
