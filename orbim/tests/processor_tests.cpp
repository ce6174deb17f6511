// The default colour processor: nearest-colour search, colour collection and
// median-cut palette reduction.

#include <gtest/gtest.h>

#include "test_pictures.h"

using namespace Orbim;
using namespace pictures;

namespace {

// Checks the default colour processor on inputs that can be followed by hand: weighted
// nearest-colour search, collecting a picture's texels into a palette, and median-cut reduction.
// The caller creates the output palette before the call, and for the median cut its entry count is
// the number of colours wanted. The MedianCut helper wraps that setup for the reduction tests.
// Each test uses a processor of its own; only the last one also looks at the processor owned by
// the library.
struct NearCase {
    const char* name;
    std::vector<Rgb> palette;
    Rgb colour;
    short exclude;
    int expected;
};

TEST(ProcessorTest, FindNearColor)
{
    // In the mirrored case 20 and 10 both lie 5 from 15, at (30 * 5)^2 = 22500, and index 0 wins
    // over 2. With entry 0 excluded, {3, 3, 3} at 4502 beats {9, 9, 9}. A result of 0 does not
    // prove a match: an empty palette and an excluded only entry return it too.
    const NearCase cases[] = {
        {"empty palette", {}, {9, 9, 9}, -1, 0},
        // (30 * 10)^2 = 90000 against (11 * 20)^2 = 48400.
        {"weighted distance", {{10, 0, 0}, {0, 0, 20}}, {0, 0, 0}, -1, 1},
        {"equal distances keep the lower index",
         {{0, 0, 10}, {5, 0, 0}, {0, 0, 10}},
         {0, 0, 0},
         -1,
         0},
        {"mirrored distances keep the lower index",
         {{20, 0, 0}, {0, 0, 0}, {10, 0, 0}},
         {15, 0, 0},
         -1,
         0},
        {"exact match", {{1, 1, 1}, {2, 2, 2}, {2, 2, 2}}, {2, 2, 2}, -1, 1},
        {"excluded exact match", {{2, 2, 2}, {9, 9, 9}, {3, 3, 3}}, {2, 2, 2}, 0, 2},
        {"excluded only entry", {{2, 2, 2}}, {2, 2, 2}, 0, 0},
        {"exclude past the end", {{2, 2, 2}, {3, 3, 3}}, {3, 3, 3}, 7, 1},
    };
    CDefaultColorProcessor processor;
    for (const NearCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CColorPalette palette = Palette(c.palette);
        EXPECT_EQ(processor.FindNearColor(&palette, c.colour.r, c.colour.g, c.colour.b, c.exclude),
                  c.expected);
    }
}

TEST(ProcessorTest, FindNearColorReturnsTheLowByteOfLargeIndexes)
{
    CColorPalette palette;
    palette.Create(300, 0, 0, 0);
    palette.SetValue(50, 50, 50, 260);
    CDefaultColorProcessor processor;
    // 260 & 0xFF is 4, although entry 4 is black. With more than 256 entries the result may
    // therefore name a different colour.
    EXPECT_EQ(processor.FindNearColor(&palette, 50, 50, 50, -1), 4);
}

TEST(ProcessorTest, CreateColorMemoryKeepsTexelsReachingTheThresholdRowByRow)
{
    CDirectColorImage image;
    image.Create(2, 2, 0, 0, 0);
    image.SetValue(1, 1, 1, 0, 0);
    image.SetValue(2, 2, 2, 1, 0);
    image.SetValue(3, 3, 3, 0, 1);
    image.SetValue(1, 1, 1, 1, 1);
    CAlphaImage alpha;
    alpha.Create(2, 2, 255);
    alpha.SetValue(127, 1, 0);
    alpha.SetValue(128, 0, 1);

    CDefaultColorProcessor processor;
    CColorPalette out;
    out.Create(4, 0, 0, 0);
    // The threshold is inclusive: alpha 127 drops {2, 2, 2} and alpha 128 keeps {3, 3, 3}. The
    // output shrinks from four entries to three, and the repeated {1, 1, 1} stays.
    EXPECT_TRUE(processor.CreateColorMemory(&out, &image, &alpha, 128));
    EXPECT_EQ(Colours(out), (std::vector<Rgb>{{1, 1, 1}, {3, 3, 3}, {1, 1, 1}}));

    // The first call shortened the palette to three entries, so it is created again to have room
    // for all four texels.
    out.Create(4, 0, 0, 0);
    processor.CreateColorMemory(&out, &image, nullptr, 0);
    EXPECT_EQ(Colours(out), (std::vector<Rgb>{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1, 1, 1}}));
}

std::vector<Rgb> MedianCut(const std::vector<Rgb>& colours, unsigned int target)
{
    const CColorPalette input = Palette(colours);
    CColorPalette out;
    // The filler {1, 2, 3} marks entries that the cut did not write.
    out.Create(target, 1, 2, 3);
    CDefaultColorProcessor processor;
    EXPECT_TRUE(processor.CompressPalette_MedhianCut(&out, &input));
    return Colours(out);
}

// In the second case the blues 5, 0, 9 sort to 0, 5, 9, so the median 5 leads to entry 0. The red
// or green median would have given {10, 10, 9} instead, which makes the tie rule visible.
TEST(ProcessorTest, MedianCutPicksFromTheWidestChannel)
{
    // Red spreads most: level 0 takes the red median, level 1 the median of
    // the first half.
    EXPECT_EQ(MedianCut({{0, 0, 0}, {8, 0, 0}, {16, 0, 0}, {24, 0, 0}, {32, 0, 0}}, 2),
              (std::vector<Rgb>{{16, 0, 0}, {8, 0, 0}}));
    // Red and green spread equally: the tie goes to blue, whose median entry
    // is the first colour.
    EXPECT_EQ(MedianCut({{0, 20, 5}, {20, 0, 0}, {10, 10, 9}}, 1), (std::vector<Rgb>{{0, 20, 5}}));
    // Green spreads strictly most.
    EXPECT_EQ(MedianCut({{0, 20, 5}, {20, 0, 0}, {10, 30, 9}}, 1), (std::vector<Rgb>{{0, 20, 5}}));
}

// Two colours fit into four entries, so the output becomes a plain copy: it shrinks to two entries
// and keeps the duplicate.
TEST(ProcessorTest, MedianCutCopiesInputsThatFit)
{
    EXPECT_EQ(MedianCut({{5, 6, 7}, {5, 6, 7}}, 4), (std::vector<Rgb>{{5, 6, 7}, {5, 6, 7}}));
}

// With one colour more than the palette holds, the last entry is written by
// the last level: 4 -> 3 levels, 8 -> 4, 16 -> 5, 32 -> 6, 256 -> at least 9.
TEST(ProcessorTest, MedianCutLevelsFillEveryPaletteSize)
{
    for (unsigned int target : {4u, 8u, 16u, 32u, 256u}) {
        SCOPED_TRACE(target);
        std::vector<Rgb> colours;
        // The inclusive bound gives target + 1 colours, one too many for the copying path. For
        // target 4 the reds are 0, 63, 127, 191 and 255.
        for (unsigned int i = 0; i <= target; ++i)
            colours.push_back({static_cast<unsigned char>(i * 255 / target), 0, 0});
        const std::vector<Rgb> out = MedianCut(colours, target);
        // The inputs have zero green and blue, so a leftover filler entry cannot be mistaken for a
        // result.
        for (const Rgb& c : out) EXPECT_FALSE(c == (Rgb{1, 2, 3}));
    }
}

TEST(ProcessorTest, SettingsAreCopiedInAndOut)
{
    CDefaultColorProcessor processor;
    EXPECT_FALSE(processor.GetConvertFactor().bTransparency);
    EXPECT_EQ(processor.GetConvertFactor().pFixedPalette, nullptr);
    CDefaultColorProcessor::tConvertFactor factor{};
    factor.bTransparency = true;
    factor.algorithm = CDefaultColorProcessor::ALGORITHM_ROUNDROBIN;
    factor.transparentColor = {1, 2, 3};
    processor.SetConvertFactor(&factor);
    const CDefaultColorProcessor copy(processor);
    EXPECT_TRUE(copy.GetConvertFactor().bTransparency);
    EXPECT_EQ(copy.GetConvertFactor().algorithm, CDefaultColorProcessor::ALGORITHM_ROUNDROBIN);
    EXPECT_EQ(copy.GetConvertFactor().transparentColor.blue, 3);
    // The library's processor is a separate object, so the settings given to the local one must
    // not appear in it.
    const CDefaultColorProcessor* library = GetDefaultColorProcessor();
    EXPECT_FALSE(library->GetConvertFactor().bTransparency);
}

}  // namespace
