// Conversion of direct-colour textures to the 4x4-texel type through the
// public interface: block modes, placement and sharing, indexes,
// transparency, the palette reduction, and the way back to direct colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

using Factor = CDefaultColorProcessor::tConvertFactor;
using Color = std::array<unsigned char, 3>;
using Painter = std::function<Color(unsigned x, unsigned y)>;

// Cuts each channel to its top five bits and copies the top three of those into the low bits, the
// form in which the palettes below are expected. 200 (0xC8) gives 0xC8 | 6 = 206, so kTeal becomes
// {41, 206, 165}, while 0 and 255 stay as they are. Applying it twice changes nothing further.
Color Five(Color c)
{
    for (auto& v : c) v = static_cast<unsigned char>((v & 0xF8) | (v >> 5));
    return c;
}

// A direct texture painted texel by texel, with its own processor.
struct Picture {
    CTexture texture;
    CDefaultColorProcessor processor;

    // The picture is complete when the constructor returns: texels painted, type set, settings and
    // processor attached. A test then only calls Convert. Without an alpha painter the alpha image
    // keeps the 255 it is created with, so the picture is opaque.
    Picture(unsigned w, unsigned h, const Painter& paint, Factor factor = {},
            const std::function<unsigned char(unsigned, unsigned)>& alpha = nullptr)
    {
        CDirectColorImage& image = texture.GetDirectColorImage();
        image.Create(w, h, 0, 0, 0);
        texture.GetAlphaImage().Create(w, h, 255);
        for (unsigned y = 0; y < h; ++y)
            for (unsigned x = 0; x < w; ++x) {
                const Color c = paint(x, y);
                image.SetValue(c[0], c[1], c[2], x, y);
                if (alpha) texture.GetAlphaImage().SetValue(alpha(x, y), x, y);
            }
        // The type is set by hand because the images were filled directly, without a conversion
        // that could have set it.
        texture.SetType(CTexture::TYPE_DIRECT);
        processor.SetConvertFactor(&factor);
        texture.SetColorProcessor(&processor);
    }

    // One mode per block in block order, widened from bytes to unsigned so that a failing
    // comparison prints numbers rather than characters.
    std::vector<unsigned> Modes() const
    {
        const CData& a = texture.GetColorPaletteAttribute();
        // The braces take the iterator-pair constructor, since pointers cannot be elements of a
        // vector of unsigned.
        return {a.GetpData(), a.GetpData() + a.GetByteSize()};
    }
    // An address counts pairs of palette entries: the run of a block with address 3 starts at
    // entry 6.
    std::vector<unsigned> Addresses() const
    {
        std::vector<unsigned> out(texture.GetColorPaletteAddress().GetNumber());
        for (unsigned i = 0; i < out.size(); ++i)
            texture.GetColorPaletteAddress().GetValue(&out[i], i);
        return out;
    }
    std::vector<Color> Palette() const
    {
        std::vector<Color> out(texture.GetColorPalette().GetNumber());
        for (unsigned i = 0; i < out.size(); ++i)
            texture.GetColorPalette().GetValue(&out[i][0], &out[i][1], &out[i][2], i);
        return out;
    }
    // The sixteen indexes of one block, row by row, so element 15 is its lower right texel. x0 and
    // y0 are the texel position of the upper left corner, not a block number: the last block of an
    // 8x8 picture is (4, 4).
    std::vector<unsigned> Indexes(unsigned x0, unsigned y0) const
    {
        std::vector<unsigned> out;
        for (unsigned y = y0; y < y0 + 4; ++y)
            for (unsigned x = x0; x < x0 + 4; ++x) {
                unsigned char v;
                texture.GetColorIndexImage().GetValue(&v, x, y);
                out.push_back(v);
            }
        return out;
    }
    // Reads the direct image as it stands: the painted texels before a conversion, the decoded
    // ones after converting back to TYPE_DIRECT.
    Color Direct(unsigned x, unsigned y) const
    {
        Color c;
        texture.GetDirectColorImage().GetValue(&c[0], &c[1], &c[2], x, y);
        return c;
    }
};

// All but kTeal use only 0 and 255, which the cut to five bits leaves alone, so tests can expect
// them back unchanged. kTeal has to go through Five first.
constexpr Color kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255}, kTeal{40, 200, 160};

// Settings that make texels transparent either by the alpha image or, with useAlpha false, by
// equality with the key colour. All other settings keep their zero values.
Factor Transparent(bool useAlpha = false, Color key = kBlack)
{
    Factor f{};
    f.bTransparency = true;
    f.bUseAlphaImage = useAlpha;
    f.transparentColor = {key[0], key[1], key[2]};
    return f;
}

// The default of 16 covers the indexes of one block; tests on modes and addresses pass the number
// of blocks instead.
std::vector<unsigned> Repeat(unsigned v, unsigned n = 16) { return std::vector<unsigned>(n, v); }

}  // namespace

TEST(Tex4x4Convert, FlatPictureOneRunPerBlockOrOneSharedRun)
{
    // 8x8 texels are four blocks. Without sharing each places its own run although all four are
    // equal, and a run of one colour is filled up with black to two entries, so the addresses rise
    // by one.
    Picture plain(8, 8, [](unsigned, unsigned) { return kTeal; });
    ASSERT_TRUE(plain.texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(plain.texture.GetType(), CTexture::TYPE_TEX4X4);
    EXPECT_EQ(plain.Modes(), Repeat(3, 4));
    EXPECT_EQ(plain.Addresses(), (std::vector<unsigned>{0, 1, 2, 3}));
    const Color teal = Five(kTeal);
    EXPECT_EQ(plain.Palette(),
              (std::vector<Color>{teal, kBlack, teal, kBlack, teal, kBlack, teal, kBlack}));
    EXPECT_EQ(plain.Indexes(4, 4), Repeat(0));

    // With sharing, the later three blocks find the run of the first one, so a single pair of
    // entries remains and all addresses are 0.
    Factor share{};
    share.bSharePalette = true;
    Picture shared(
        8, 8, [](unsigned, unsigned) { return kTeal; }, share);
    ASSERT_TRUE(shared.texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(shared.Addresses(), Repeat(0, 4));
    EXPECT_EQ(shared.Palette(), (std::vector<Color>{teal, kBlack}));
}

// One 4x4 block per case: modes, the colours placed for it and the indexes.
TEST(Tex4x4Convert, BlockModesAndPlacement)
{
    const Painter twoColours = [](unsigned x, unsigned) { return x < 2 ? kBlue : kWhite; };
    const Painter threeColours = [](unsigned x, unsigned y) {
        return y < 2 ? kRed : x < 2 ? kGreen : kBlue;  // 8 red, 4 green, 4 blue
    };
    // Only texel (0, 0) becomes white. With white as the key, 15 opaque texels remain: 7 red, 4
    // green and 4 blue.
    const Painter keyCorner = [&](unsigned x, unsigned y) {
        return x + y == 0 ? kWhite : threeColours(x, y);
    };
    // Modes 0 and 1 go with transparent texels, which take index 3, and modes 2 and 3 with opaque
    // blocks. Odd modes place two entries and even ones four, with black filling what is left
    // over. In the opaque three-colour case red stands at entries 2 and 3, and its texels take the
    // first of them, index 2.
    struct Case {
        const char* name;
        Painter paint;
        Factor factor;
        unsigned mode;
        std::vector<Color> palette;
        std::vector<unsigned> indexes;
    } cases[] = {
        {"no colour", [](unsigned, unsigned) { return kBlack; }, Transparent(), 1, {}, Repeat(3)},
        {"one colour", [](unsigned, unsigned) { return kRed; }, {}, 3, {kRed, kBlack}, Repeat(0)},
        {"one colour, transparent",
         [](unsigned x, unsigned) { return x ? kRed : kBlack; },
         Transparent(),
         1,
         {kRed, kBlack},
         {3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0}},
        {"two colours",
         twoColours,
         {},
         3,
         {kWhite, kBlue},
         {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0}},
        {"two colours, transparent",
         threeColours,
         Transparent(false, kBlue),
         1,
         {kGreen, kRed},
         {1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 3, 3, 0, 0, 3, 3}},
        // Ranks 0, 15, 5 and 10 of red x8, green x4, blue x4 in luminance order.
        {"three colours",
         threeColours,
         {},
         2,
         {kGreen, kBlue, kRed, kRed},
         {2, 2, 2, 2, 2, 2, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1}},
        // The white corner is the key: brightest, darkest, the median of 15.
        {"three colours, transparent",
         keyCorner,
         Transparent(false, kWhite),
         0,
         {kGreen, kBlue, kRed, kBlack},
         {3, 2, 2, 2, 2, 2, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Picture p(4, 4, c.paint, c.factor);
        ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4)) << c.name;
        EXPECT_EQ(p.Modes(), std::vector<unsigned>{c.mode}) << c.name;
        // The address is 0 even for the block without any colour, which places no entries at all.
        EXPECT_EQ(p.Addresses(), std::vector<unsigned>{0}) << c.name;
        EXPECT_EQ(p.Palette(), c.palette) << c.name;
        EXPECT_EQ(p.Indexes(0, 0), c.indexes) << c.name;
    }
}

TEST(Tex4x4Convert, TransparencyFromTheAlphaImage)
{
    // The alpha values sit on both sides of the threshold: 127 in the lower right corner is
    // transparent, 128 everywhere else is opaque. The red in the other texels is no key colour, so
    // only the alpha image can cause index 3 here.
    Picture p(
        4, 4, [](unsigned x, unsigned) { return x < 2 ? kRed : kGreen; }, Transparent(true),
        [](unsigned x, unsigned y) {
            return static_cast<unsigned char>(x == 3 && y == 3 ? 127 : 128);
        });
    ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(p.Modes(), std::vector<unsigned>{1});
    EXPECT_EQ(p.Indexes(0, 0)[15], 3u);
    EXPECT_EQ(p.Indexes(0, 0)[0], 1u);  // green is brighter than red
}

TEST(Tex4x4Convert, SharingReusesTheFirstRunWithinTolerance)
{
    // Blocks: red, near red (+8 in red after 5-bit cut), far red, green.
    const Color colours[] = {{200, 0, 0}, {208, 0, 0}, {232, 0, 0}, kGreen};
    Factor share{};
    share.bSharePalette = true;
    share.shareTolerance = {1, 0, 0};  // 8 in red, exact in green and blue
    // After the cut the reds are 206, 214 and 239. The second differs from the first by 8 and
    // reuses its run; the third differs by 33 and places a new one, as green does. Three runs of
    // two entries make the six expected below.
    Picture p(
        16, 4, [&](unsigned x, unsigned) { return colours[x / 4]; }, share);
    ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(p.Addresses(), (std::vector<unsigned>{0, 0, 1, 2}));
    EXPECT_EQ(p.Palette().size(), 6u);
}

TEST(Tex4x4Convert, AFailingNearestColourSearchFailsTheConversion)
{
    // Answers -1, no colour found, to any search, which a conversion must pass on as a failure
    // instead of storing it as an index.
    struct Refusing : CDefaultColorProcessor {
        int FindNearColor(const CColorPalette*, unsigned char, unsigned char, unsigned char,
                          short) override
        {
            return -1;
        }
    } refusing;
    Picture p(4, 4, [](unsigned, unsigned) { return kRed; });
    // Replaces the processor the Picture constructor attached.
    p.texture.SetColorProcessor(&refusing);
    EXPECT_FALSE(p.texture.Convert(CTexture::TYPE_TEX4X4));
    // A failed conversion must leave the texture usable: still direct, with its texels untouched.
    EXPECT_EQ(p.texture.GetType(), CTexture::TYPE_DIRECT);
    EXPECT_EQ(p.Direct(0, 0), kRed);
}

// Noise places four colours per block, 65536 entries for 512 x 512, twice
// what block addresses reach: the conversion must merge runs until the
// palette fits, and every block must still decode from it.
TEST(Tex4x4Convert, NoiseIsReducedToThePaletteLimitAndDecodes)
{
    // A fixed seed gives the same noise on every run, and the braces below fix the order in which
    // the three channels draw their numbers.
    std::mt19937 rng(3);
    std::vector<Color> noise(512 * 512);
    for (Color& c : noise) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    Picture p(512, 512, [&](unsigned x, unsigned y) { return noise[y * 512 + x]; });
    ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_LE(p.Palette().size(), 32768u);
    // A run of four that starts at entry 2a ends at 2a + 3, so this keeps even its last colour
    // inside the reduced palette.
    for (unsigned a : p.Addresses()) ASSERT_LT(2 * a + 3, p.Palette().size());
    ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_DIRECT));
}

// Picking blocks, searching shared runs ahead and the reduction of a large
// noise picture split their work among threads: the texture must come out the
// same whatever thread count the processor is given, or ORBIM_THREADS gives it
// when it is given none, with and without sharing.
TEST(Tex4x4Convert, NoiseGivesTheSameTextureOnAnyNumberOfThreads)
{
    std::mt19937 rng(5);
    std::vector<Color> noise(512 * 512);
    for (Color& c : noise) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    // All that a conversion produces. The defaulted comparison covers the four vectors, so a
    // difference in any of them fails the test.
    struct Result {
        std::vector<unsigned> modes, addresses;
        std::vector<Color> palette;
        std::vector<unsigned char> indexes;
        bool operator==(const Result&) const = default;
    };
    // The lambda below captures the settings by reference, so the changes made in the loop further
    // down reach its later calls.
    Factor factor{};
    // `variable` is ORBIM_THREADS during the conversion, or unset when null.
    auto convert = [&](unsigned threads, const char* variable) {
        if (variable) setenv(kThreadsVariable, variable, 1);
        Picture p(
            512, 512, [&](unsigned x, unsigned y) { return noise[y * 512 + x]; }, factor);
        // A count of 0 stands for none given and leaves the choice to ORBIM_THREADS.
        p.processor.SetThreadCount(threads);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a lambda that returns a Result. The variable is also still removed after a failure.
        EXPECT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4));
        unsetenv(kThreadsVariable);
        const CData& indexes = p.texture.GetColorIndexImage().GetColorIndexData();
        return Result{p.Modes(),
                      p.Addresses(),
                      p.Palette(),
                      {indexes.GetpData(), indexes.GetpData() + indexes.GetByteSize()}};
    };
    for (const bool share : {false, true}) {
        factor.bSharePalette = share;
        factor.shareTolerance = {1, 1, 1};
        // The variable names a different count than the argument here and in the loop below, so
        // the two sources are never in agreement by accident.
        const Result single = convert(1, "8");
        for (unsigned threads : {3u, 8u})
            EXPECT_TRUE(convert(threads, "1") == single) << threads << (share ? " sharing" : "");
        EXPECT_TRUE(convert(0, "5") == single) << "ORBIM_THREADS" << (share ? " sharing" : "");
    }
}

// Blocks of up to four colours on the 5-bit grid come back exactly with the
// exhaustive search (and the two-colour blocks with every algorithm).
TEST(Tex4x4Convert, RoundTripThroughTheBlockPalettes)
{
    const Color four[] = {kWhite, kTeal, kRed, kBlue};
    // In the first picture any four neighbouring texels of a block row show all four colours. In
    // the second a block alternates between two neighbours of the list: the block at (8, 4) has (2
    // + 1) % 3 = 0 and so uses entries 0 and 1, white and teal.
    const Painter pictures[] = {
        [&](unsigned x, unsigned y) { return Five(four[(x + 3 * y + x / 4) % 4]); },
        [&](unsigned x, unsigned y) { return Five(four[((x / 4 + y / 4) % 3 + x % 2)]); },
    };
    for (unsigned algorithm = 0; algorithm < 4; ++algorithm)
        for (unsigned which = 0; which < 2; ++which) {
            // Blocks of four colours are only sure to keep them all under the exhaustive search;
            // picking by rank can choose one colour twice.
            if (which == 0 && algorithm != CDefaultColorProcessor::ALGORITHM_ROUNDROBIN) continue;
            Factor f{};
            f.algorithm = static_cast<CDefaultColorProcessor::tAlgorithm>(algorithm);
            Picture p(16, 8, pictures[which], f);
            ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_TEX4X4));
            ASSERT_TRUE(p.texture.Convert(CTexture::TYPE_DIRECT));
            // The painter is the reference, since the direct image now holds the decoded texels.
            for (unsigned y = 0; y < 8; ++y)
                for (unsigned x = 0; x < 16; ++x)
                    ASSERT_EQ(p.Direct(x, y), pictures[which](x, y))
                        << "algorithm " << algorithm << " at " << x << "," << y;
        }
}

TEST(Tex4x4Convert, BlockOperationsOnContainers)
{
    CDefaultColorProcessor processor;
    CColorPalette two, placed;
    two.Create(2, 0, 0, 0);
    two.SetValue(248, 0, 0, 0);
    two.SetValue(0, 0, 248, 1);
    // Extends the two stored colours in place to the four a block shows. Entry 2 mixes them 5 to
    // 3: 248 * 5 / 8 = 155 in red and 248 * 3 / 8 = 93 in blue.
    ASSERT_TRUE(processor.ConvertLinearColorPalette_Tex4x4(&two, false));
    ASSERT_EQ(two.GetNumber(), 4u);
    unsigned char r, g, b;
    two.GetValue(&r, &g, &b, 2);
    EXPECT_EQ((Color{r, g, b}), (Color{155, 0, 93}));

    placed.Create(4, 0, 0, 0);  // a block of 4 against 4 placed entries: only position 0
    CColorPalette block;
    block.Create(4, 0, 0, 0);
    EXPECT_EQ(processor.FindNearPalette(&block, &placed, 4, 0, 0, 0), 0);
    // One step of red in the last entry is enough to reject the run at tolerance 0, and a red
    // tolerance of 1 accepts it again. The whole run has to match, not just its first colours.
    block.SetValue(1, 0, 0, 3);
    EXPECT_EQ(processor.FindNearPalette(&block, &placed, 4, 0, 0, 0), -1);
    EXPECT_EQ(processor.FindNearPalette(&block, &placed, 4, 1, 0, 0), 0);

    CColorPalette many;
    // A block has 16 texels, so a list of 17 colours is refused.
    many.Create(17, 0, 0, 0);
    EXPECT_FALSE(processor.Get4ColorRoundRobin_Tex4x4(&block, &many, false, false));
}

TEST(Tex4x4Convert, ACallWithoutThePreparedContainersIsRefused)
{
    // Calls the processor directly, so the test itself has to create the containers for the four
    // blocks of an 8x8 picture.
    Picture p(8, 8, [](unsigned, unsigned) { return kRed; });
    CTexture& t = p.texture;
    t.GetColorIndexImage().Create(8, 8);
    t.GetColorPalette().Create(15, 0, 0, 0);  // one entry short of four per block
    t.GetColorPaletteAttribute().Create(4, 0);
    t.GetColorPaletteAddress().Create(4, 4, 0);
    EXPECT_FALSE(p.processor.ConvertToTex4x4(&t));
    // Only the palette grows, from 15 to 16 entries, which shows that its size alone caused the
    // refusal.
    t.GetColorPalette().Create(16, 0, 0, 0);
    EXPECT_TRUE(p.processor.ConvertToTex4x4(&t));
}
