// The palette utilities: lookup, luminance order, duplicate removal and
// reduction to fewer bits per channel.

#include <gtest/gtest.h>

#include "test_pictures.h"

using namespace Orbim;
using namespace pictures;

namespace {

// Checks the palette utilities on palettes small enough to work out by hand. Palette builds one
// from a list and Colours reads it back, so a single comparison covers length, order and all three
// channels. Sorting, duplicate removal, bit reduction and resizing work in place, so a test that
// needs the old colours copies the palette first.
TEST(PaletteTest, FindColorReturnsFirstExactMatchOrMinusOne)
{
    CColorPalette palette = Palette({{1, 2, 3}, {4, 5, 6}, {4, 5, 6}});
    EXPECT_EQ(palette.FindColor(4, 5, 6), 1);
    EXPECT_EQ(palette.FindColor(1, 2, 3), 0);
    EXPECT_EQ(palette.FindColor(1, 2, 4), -1);
    CColorPalette empty;
    EXPECT_EQ(empty.FindColor(0, 0, 0), -1);
    EXPECT_EQ(empty.GetNumber(), 0u);
}

struct SortCase {
    const char* name;
    std::vector<Rgb> colours;
    bool descending;
    std::vector<Rgb> expected;
};

TEST(PaletteTest, LuminanceSort)
{
    const Rgb white{255, 255, 255}, black{0, 0, 0}, green{0, 255, 0}, red{255, 0, 0},
        blue{0, 0, 255};
    // (77 * 255) >> 8 = 76 for red and (28 * 255) >> 8 = 27 for blue; the two
    // greys below share luminance 100; the exchanges of the selection sort put
    // greyB first when sorting ascending.
    const Rgb greyA{100, 100, 100}, greyB{102, 99, 100};
    // Ascending {greyA, greyB, black}: the first step exchanges black with greyA, which puts greyA
    // behind greyB; the second step leaves the equal greys alone. The sort is therefore not
    // stable.
    const SortCase cases[] = {
        {"brightest first", {white, black, green}, true, {white, green, black}},
        {"darkest first",
         {white, black, green, red, blue},
         false,
         {black, blue, red, green, white}},
        {"ties, descending", {greyA, black, greyB}, true, {greyA, greyB, black}},
        {"ties, ascending", {greyA, greyB, black}, false, {black, greyB, greyA}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        CColorPalette palette = Palette(c.colours);
        palette.QuickSortTopDown(c.descending);
        EXPECT_EQ(Colours(palette), c.expected);
    }
}

TEST(PaletteTest, CutCommonColorKeepsFirstSeenOrder)
{
    CColorPalette palette = Palette({{1, 2, 3}, {4, 5, 6}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    palette.CutCommonColor();
    EXPECT_EQ(Colours(palette), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}));

    CColorPalette empty;
    // Removing duplicates from a palette that was never created makes it available with zero
    // entries, so availability does not promise a colour to read.
    empty.CutCommonColor();
    EXPECT_TRUE(empty.IsAvailable());
    EXPECT_EQ(empty.GetNumber(), 0u);
}

TEST(PaletteTest, CommonLowerBitReplicatesTheKeptBits)
{
    struct Case {
        unsigned char bits, value, expected;
    };
    // Five bits of 0x80: the kept 0x80 combined with 0x80 >> 5 = 4 gives 0x84. Four bits of 0xAB
    // give 0xA0 | 0x0A = 0xAA. At 3 bits and 1 bit the low bits stay zero, so 0xFF becomes 0xE0
    // rather than 0xFF.
    const Case cases[] = {
        {5, 0xFF, 0xFF}, {5, 0x80, 0x84}, {5, 0x07, 0x00}, {5, 0x08, 0x08}, {4, 0xAB, 0xAA},
        {6, 0x81, 0x82}, {8, 0x5A, 0x5A}, {3, 0xFF, 0xE0}, {1, 0x80, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.bits) << " bits of " << int(c.value));
        CColorPalette palette = Palette({{c.value, c.value, c.value}});
        palette.CommonLowerBit(c.bits);
        EXPECT_EQ(Colours(palette)[0], (Rgb{c.expected, c.expected, c.expected}));
    }
}

TEST(PaletteTest, ChangeNumberResizesAllChannelsAndCopiesAreDeep)
{
    CColorPalette palette = Palette({{1, 2, 3}, {4, 5, 6}});
    CColorPalette copy(palette);
    // The channels grow together, so the new entry is black; the copy made before must still hold
    // two colours after both resizes.
    palette.ChangeNumber(3);
    EXPECT_EQ(Colours(palette), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}}));
    palette.ChangeNumber(1);
    EXPECT_EQ(Colours(palette), (std::vector<Rgb>{{1, 2, 3}}));
    EXPECT_EQ(Colours(copy), (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}}));
    palette.Clear();
    EXPECT_FALSE(palette.IsAvailable());
    EXPECT_EQ(palette.GetNumber(), 0u);
}

}  // namespace
