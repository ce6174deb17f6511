// The library's fast sort, duplicate removal, median cut and palette
// conversion against literal implementations, on many small random inputs
// whose values repeat so that ties decide the results.

#include <gtest/gtest.h>

#include <random>

#include "reference_algorithms.h"
#include "test_pictures.h"

using namespace Orbim;
using namespace pictures;

namespace {

// Feeds the same input to the library's fast routines and to the plain ones in namespace
// reference, and demands identical results down to the choice among equals. Every test but the
// last draws its data from a std::mt19937 with a fixed seed, so a failing round comes back when
// the same build runs again. Adding or removing a draw shifts all later data in that test. The
// last test uses one hand-computed tie instead.
TEST(FastAlgorithmsTest, SelectionSortMatchesLiteralSortIncludingTies)
{
    std::mt19937 random(1);
    for (int round = 0; round < 3000; ++round) {
        // Usually 1 to 300 bytes, and up to 3000 on every hundredth round, because the literal
        // sort takes quadratic time.
        const unsigned int size = 1 + random() % (round % 100 == 0 ? 3000 : 300);
        const unsigned int distinct = 1 + random() % 6;
        const unsigned int first = random() % size;
        // first is below size, so the remainder is taken by at least 1 and last stays within size
        // - 1. With size 10 and first 7, last is 7, 8 or 9. Bytes outside the range are compared
        // too and must stay where they were.
        const unsigned int last = first + random() % (size - first);
        const bool descending = random() % 2 == 0;
        const bool withCompanion = random() % 4 != 0;

        CData data;
        data.Create(size, 0);
        std::vector<unsigned char> bytes(size);
        // At most six different bytes occur, the largest being 5 * 37 = 185, so long arrays are
        // full of ties.
        for (unsigned int i = 0; i < size; ++i)
            bytes[i] = data[i] = static_cast<unsigned char>(random() % distinct * 37);
        std::vector<unsigned int> companion(size), expectedCompanion(size);
        // Starting from 0, 1, 2 and so on, the companion records the permutation. The bytes alone
        // could not show which of several equal values was moved.
        for (unsigned int i = 0; i < size; ++i) companion[i] = expectedCompanion[i] = i;

        data.QuickSortTopDown(withCompanion ? companion.data() : nullptr, first, last, descending);
        reference::SelectionSort(bytes, withCompanion ? &expectedCompanion : nullptr, first, last,
                                 descending);
        ASSERT_EQ(Plane(data), bytes) << "round " << round;
        ASSERT_EQ(companion, expectedCompanion) << "round " << round;
    }
}

// Builds a palette with repeated colours. The compiler may evaluate the three FewLevels arguments
// in any order, so another compiler may give different colours for the same seed; the comparisons
// still hold, since both sides receive the same palette.
CColorPalette RandomColours(std::mt19937& random, unsigned int count, unsigned int levels)
{
    CColorPalette palette;
    palette.Create(count, 0, 0, 0);
    for (unsigned int i = 0; i < count; ++i) {
        palette.SetValue(FewLevels(random, levels), FewLevels(random, levels),
                         FewLevels(random, levels), i);
    }
    return palette;
}

TEST(FastAlgorithmsTest, CutCommonColorMatchesPairwiseRemovalOnLongPalettes)
{
    std::mt19937 random(2);
    for (int round = 0; round < 200; ++round) {
        CColorPalette palette = RandomColours(random, 1 + random() % 1200, 1 + random() % 9);
        // The reference must run first, because the library call below changes the palette in
        // place.
        const CColorPalette expected = reference::CutCommonColor(palette);
        palette.CutCommonColor();
        ASSERT_EQ(Colours(palette), Colours(expected)) << "round " << round;
    }
}

TEST(FastAlgorithmsTest, MedianCutMatchesLiteralMedianCut)
{
    // The palette sizes of the texture types come first, then 1, 2 and 5, which are not sizes of
    // any type. Each target gets 600 / 8 = 75 rounds.
    const unsigned int targets[] = {4, 8, 16, 32, 256, 1, 2, 5};
    std::mt19937 random(3);
    CDefaultColorProcessor processor;
    for (int round = 0; round < 600; ++round) {
        const CColorPalette colours = RandomColours(random, 1 + random() % 400, 2 + random() % 8);
        const unsigned int target = targets[round % 8];
        CColorPalette out, expected;
        // The entry count of the output is the target of the cut. Both outputs start with the same
        // filler, so an entry that only one side writes shows up as a difference.
        out.Create(target, 1, 2, 3);
        expected.Create(target, 1, 2, 3);
        processor.CompressPalette_MedhianCut(&out, &colours);
        reference::MedianCut(expected, colours);
        ASSERT_EQ(Colours(out), Colours(expected)) << "round " << round << " target " << target;
    }
}

// One combination of conversion options. useAlphaImage matters only together with transparency:
// without it the reference ignores alpha altogether.
struct ConversionSetting {
    bool transparency;
    bool useAlphaImage;
    bool fixedPalette;
};

TEST(FastAlgorithmsTest, PaletteConversionMatchesLiteralConversion)
{
    const CTexture::tType types[] = {CTexture::TYPE_PALETTE4, CTexture::TYPE_A5I3,
                                     CTexture::TYPE_PALETTE16, CTexture::TYPE_A3I5,
                                     CTexture::TYPE_PALETTE256};
    // Palette sizes for the types at the same positions above. Both arrays are indexed by
    // typeIndex, so they must be reordered together.
    const unsigned int capacities[] = {4, 8, 16, 32, 256};
    const ConversionSetting settings[] = {
        {false, false, false}, {true, false, false}, {true, true, false},
        {false, false, true},  {true, false, true},
    };
    std::mt19937 random(4);
    for (int round = 0; round < 400; ++round) {
        const unsigned short width = static_cast<unsigned short>(1 + random() % 40);
        const unsigned short height = static_cast<unsigned short>(1 + random() % 20);
        const unsigned int levels = 2 + random() % 8;
        std::vector<Rgb> texels(width * height);
        for (Rgb& t : texels)
            t = {FewLevels(random, levels), FewLevels(random, levels), FewLevels(random, levels)};
        CTexture texture = DirectTexture(width, height, texels);
        // Alpha is 0, 127 or 254. The threshold is 128, so 127 tests the value just below it and
        // counts as transparent.
        for (unsigned int i = 0; i < texels.size(); ++i) {
            texture.GetAlphaImage().GetAlphaChannel()[i] =
                static_cast<unsigned char>(random() % 3 * 127);
        }
        const ConversionSetting setting = settings[round % 5];
        // Drawn even in rounds that do not use it, so the random sequence does not depend on the
        // setting. Up to 40 entries can exceed the capacity, which tests the cutting of a fixed
        // palette.
        const CColorPalette fixed = RandomColours(random, 1 + random() % 40, levels);
        CDefaultColorProcessor::tConvertFactor factor{};
        factor.bTransparency = setting.transparency;
        factor.bUseAlphaImage = setting.useAlphaImage;
        // Taking the key from texel 0 ensures that at least one texel matches it when no fixed
        // palette replaces the key.
        factor.transparentColor = {texels[0].r, texels[0].g, texels[0].b};
        factor.pFixedPalette = setting.fixedPalette ? &fixed : nullptr;
        const unsigned int typeIndex = random() % 5;

        // Computed before Convert, so the reference reads the images just as they were set up.
        const reference::PaletteConversion expected = reference::ConvertToPalette(
            texture.GetDirectColorImage(), texture.GetAlphaImage(), factor, capacities[typeIndex]);
        CDefaultColorProcessor processor;
        processor.SetConvertFactor(&factor);
        texture.SetColorProcessor(&processor);
        ASSERT_TRUE(texture.Convert(types[typeIndex]));
        ASSERT_EQ(Colours(texture.GetColorPalette()), Colours(expected.palette))
            << "round " << round;
        ASSERT_EQ(Plane(texture.GetColorIndexImage().GetColorIndexData()), expected.indexes)
            << "round " << round;
    }
}

// Full-range colours give the per-colour memory collisions and the pruned
// search palettes of every shape.
TEST(FastAlgorithmsTest, NearestColoursOfAFullRangePictureMatchAFullScan)
{
    std::mt19937 random(5);
    std::vector<Rgb> texels(128 * 128);
    for (Rgb& t : texels) {
        t = {static_cast<unsigned char>(random()), static_cast<unsigned char>(random()),
             static_cast<unsigned char>(random() % 4 * 85)};
    }
    CTexture texture = DirectTexture(128, 128, texels);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE256));
    // The palette comes from the conversion itself, so this test judges only the choice of index,
    // not the palette's colours.
    const CColorPalette& palette = texture.GetColorPalette();
    for (unsigned int i = 0; i < texels.size(); ++i) {
        // The search uses the texel's full colour, and -1 excludes no entry.
        const int expected =
            reference::FindNearColor(palette, texels[i].r, texels[i].g, texels[i].b, -1);
        ASSERT_EQ(texture.GetColorIndexImage().GetColorIndexData()[i], expected) << "texel " << i;
    }
}

// (143, 143, 143) lies 15 above (128, 128, 128) and 15 below (158, 158, 158)
// in every channel, at distance 1012950 from both: the first entry wins the
// tie, although it lies outside the pixel's search cell exactly as far as the
// cell's bound reaches.
TEST(FastAlgorithmsTest, NearestColourTieAtTheCellBoundGoesToTheFirstEntry)
{
    const CColorPalette fixed = Palette({{158, 158, 158}, {128, 128, 128}});
    CDefaultColorProcessor::tConvertFactor factor{};
    // A fixed palette keeps its order, so 158 stays at index 0 and 128 at index 1. A search that
    // discarded entries lying exactly at the bound would return 1.
    factor.pFixedPalette = &fixed;
    CDefaultColorProcessor processor;
    processor.SetConvertFactor(&factor);
    CTexture texture = DirectTexture(1, 1, {{143, 143, 143}});
    texture.SetColorProcessor(&processor);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE4));
    EXPECT_EQ(texture.GetColorIndexImage().GetColorIndexData()[0], 0);
}

}  // namespace
