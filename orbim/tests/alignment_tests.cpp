// Enlarging a texture by repeating its last column and row.

#include <gtest/gtest.h>

#include "test_pictures.h"

using namespace Orbim;
using namespace pictures;

namespace {

TEST(AlignmentTest, DirectTextureRepeatsLastColumnThenLastRow)
{
    // Red and green both follow the texel's number, so no two texels are alike and a copy from the
    // wrong place shows.
    std::vector<Rgb> texels;
    for (unsigned char i = 0; i < 15; ++i)
        texels.push_back({i, static_cast<unsigned char>(i + 100), 0});
    CTexture texture = DirectTexture(5, 3, texels);
    // Only the bottom right texel, number 2 * 5 + 4 = 14, gets an alpha other than 255. It is the
    // source of the whole new corner, so the 7 must turn up wherever x is at least 4 and y at
    // least 2.
    texture.GetAlphaImage().SetValue(7, 4, 2);
    ASSERT_TRUE(texture.AlignmentImageSize(8, 8));
    EXPECT_EQ(texture.GetWidth(), 8);
    EXPECT_EQ(texture.GetHeight(), 8);
    const std::vector<Rgb> grown = DirectTexels(texture.GetDirectColorImage());
    const std::vector<unsigned char> alpha = Plane(texture.GetAlphaImage().GetAlphaChannel());
    for (unsigned int y = 0; y < 8; ++y) {
        for (unsigned int x = 0; x < 8; ++x) {
            // The source is the target position held inside the old 5x3 picture: (6, 1) comes from
            // 1 * 5 + 4 = 9, and (6, 5) from 14.
            const unsigned int from = (y < 3 ? y : 2) * 5 + (x < 5 ? x : 4);
            EXPECT_EQ(grown[y * 8 + x], texels[from]) << x << "," << y;
            EXPECT_EQ(alpha[y * 8 + x], from == 14 ? 7 : 255) << x << "," << y;
        }
    }
}

TEST(AlignmentTest, PaletteTextureGrowsItsIndexesOnly)
{
    CTexture texture = DirectTexture(2, 1, {{8, 8, 8}, {255, 0, 0}});
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE4));
    ASSERT_TRUE(texture.AlignmentImageSize(4, 2));
    // The row 0, 1 is first widened to 0, 1, 1, 1, then repeated below. The palette keeps its two
    // colours, since the new texels only reuse indexes already there.
    EXPECT_EQ(Plane(texture.GetColorIndexImage().GetColorIndexData()),
              (std::vector<unsigned char>{0, 1, 1, 1, 0, 1, 1, 1}));
    EXPECT_EQ(texture.GetColorPalette().GetNumber(), 2u);
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_PALETTE4);
    EXPECT_FALSE(texture.GetAlphaImage().IsAvailable());
}

TEST(AlignmentTest, BlockArraysRepeatWholeBlocks)
{
    CTexture texture;
    // 8x4 texels are two blocks side by side, hence two modes and two addresses.
    texture.GetColorIndexImage().Create(8, 4);
    texture.GetColorPaletteAttribute().Create(2, 0);
    texture.GetColorPaletteAttribute()[0] = 2;
    texture.GetColorPaletteAttribute()[1] = 3;
    texture.GetColorPaletteAddress().Create(4, 2, 0);
    // This value needs more than 16 bits. The enlarged array holds two bytes an entry, so only the
    // low half, 5, is left of it.
    texture.GetColorPaletteAddress().SetValue(0x10005, 0);
    texture.GetColorPaletteAddress().SetValue(9, 1);
    texture.SetType(CTexture::TYPE_TEX4X4);
    // The new size is four blocks by two. Whole blocks are repeated, not single texels: modes 2, 3
    // become 2, 3, 3, 3, and that block row is used twice.
    ASSERT_TRUE(texture.AlignmentImageSize(16, 8));

    EXPECT_EQ(Plane(texture.GetColorPaletteAttribute()),
              (std::vector<unsigned char>{2, 3, 3, 3, 2, 3, 3, 3}));
    const CByteData& address = texture.GetColorPaletteAddress();
    EXPECT_EQ(address.GetByteCount(), 2);
    ASSERT_EQ(address.GetNumber(), 8u);
    std::vector<unsigned int> values(8);
    for (unsigned int i = 0; i < 8; ++i) address.GetValue(&values[i], i);
    EXPECT_EQ(values, (std::vector<unsigned int>{5, 9, 9, 9, 5, 9, 9, 9}));
}

// The entries as plain numbers, so that a test can compare the whole array at once.
std::vector<unsigned int> Addresses(const CByteData& address)
{
    std::vector<unsigned int> values(address.GetNumber());
    for (unsigned int i = 0; i < values.size(); ++i) address.GetValue(&values[i], i);
    return values;
}

// A picture of one block grows to the new number of blocks.  Narrower than one
// block, a block row has no row of the same width above it to copy: the
// further rows keep the zeros the new array starts with.
TEST(AlignmentTest, OneBlockGrows)
{
    struct Case {
        const char* name;
        unsigned short width, height, newWidth, newHeight;
        std::vector<unsigned char> attributes;
        std::vector<unsigned int> addresses;
    };
    // The expected lists have one entry for each 16 texels of the new size: 8 * 8 / 16 = 4 in the
    // first case, 2 * 16 / 16 = 2 in the second.
    const Case cases[] = {
        {"into four equal blocks", 4, 4, 8, 8, {1, 1, 1, 1}, {3, 3, 3, 3}},
        {"narrower than a block", 1, 1, 2, 16, {1, 0}, {3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTexture texture;
        texture.GetColorIndexImage().Create(c.width, c.height);
        // The mode 1 and the address 3 are not zero, so a copied entry can be told from one the
        // enlargement left at its starting value.
        texture.GetColorPaletteAttribute().Create(1, 1);
        texture.GetColorPaletteAddress().Create(4, 1, 3);
        ASSERT_TRUE(texture.AlignmentImageSize(c.newWidth, c.newHeight));
        EXPECT_EQ(Plane(texture.GetColorPaletteAttribute()), c.attributes);
        EXPECT_EQ(Addresses(texture.GetColorPaletteAddress()), c.addresses);
    }
}

TEST(AlignmentTest, RefusesToShrinkOrToGrowNothing)
{
    struct Case {
        const char* name;
        unsigned short width, height;
    };
    // Each case falls short on one side only, 4 against 5 or 2 against 3, while the other side
    // grows: one side too small is enough to refuse.
    const Case cases[] = {{"narrower", 4, 8}, {"lower", 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTexture texture = DirectTexture(5, 3, {{1, 2, 3}});
        EXPECT_FALSE(texture.AlignmentImageSize(c.width, c.height));
        EXPECT_EQ(texture.GetWidth(), 5);
        EXPECT_EQ(texture.GetHeight(), 3);
    }
    // An empty texture has no last column or row to repeat.
    CTexture empty;
    EXPECT_FALSE(empty.AlignmentImageSize(8, 8));

    // 8x8 texels make four blocks, but there are only three modes. The call must fail and leave
    // the width at 8, as CXtf::Write counts on a refused texture being unchanged.
    CTexture shortBlocks;
    shortBlocks.GetColorIndexImage().Create(8, 8);
    shortBlocks.GetColorPaletteAttribute().Create(3, 0);
    EXPECT_FALSE(shortBlocks.AlignmentImageSize(16, 16));
    EXPECT_EQ(shortBlocks.GetWidth(), 8);
}

// CXtf::Write asks for the enlargement even when the sides are already aligned, so an equal size
// has to succeed and not count as a refusal.
TEST(AlignmentTest, SameSizeChangesNothing)
{
    CTexture texture = DirectTexture(2, 2, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}});
    ASSERT_TRUE(texture.AlignmentImageSize(2, 2));
    EXPECT_EQ(DirectTexels(texture.GetDirectColorImage()),
              (std::vector<Rgb>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
}

}  // namespace
