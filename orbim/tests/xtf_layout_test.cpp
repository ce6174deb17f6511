// Bit layout of the texture data blocks: colour words, texel values and
// stream positions, 4x4 block words and palette index values, and the rule
// that no store lands past a block's stated size.
#include <gtest/gtest.h>

#include <vector>

#include "xtf_layout.h"

using namespace Orbim::Xtf;

TEST(XtfLayout, WordsAndTexelValues)
{
    EXPECT_EQ(ColorWord(255, 128, 8), 0x61F);
    EXPECT_EQ(ColorWord(255, 255, 255) | kOpaqueBit, 0xFFFF);
    EXPECT_EQ(A3I5Texel(17, 200), 0xD1);
    EXPECT_EQ(A5I3Texel(5, 255), 0xFD);
    EXPECT_EQ(PaletteIndexValue(2, 5), 0x8005);
    EXPECT_EQ(PaletteIndexValue(3, 0x3FFF), 0xFFFF);
    uint8_t allThree[16], diagonal[16] = {};
    std::fill_n(allThree, 16, 3);
    diagonal[0] = 1, diagonal[5] = 2, diagonal[15] = 3;  // (0,0), (1,1), (3,3)
    EXPECT_EQ(Tex4x4Word(allThree), 0xFFFFFFFFu);
    EXPECT_EQ(Tex4x4Word(diagonal), 0xC0000801u);
}

TEST(XtfLayout, StreamPositions)
{
    struct Case {
        unsigned bits;
        uint64_t texel;
        unsigned value;
        unsigned byte;
        uint8_t expected;
    } cases[] = {
        {2, 0, 3, 0, 0x03},    {2, 4, 1, 1, 0x01},
        {2, 8, 2, 2, 0x02},                         // 8-wide: (0,0), (4,0), (0,1)
        {4, 1, 9, 0, 0x90},    {4, 6, 5, 3, 0x05},  // row 1 of a 6-wide picture
        {8, 2, 0xAB, 2, 0xAB}, {2, 1, 7, 0, 0x0C},  // a value cut to its field
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> data(4);
        PutStreamTexel({data.data(), 4}, c.texel, c.bits, c.value);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(data[i], i == c.byte ? c.expected : 0) << c.bits << "-bit texel " << c.texel;
    }
}

TEST(XtfLayout, StreamSizeRoundsUpToWholeUnitsAndStoresStayInside)
{
    EXPECT_EQ(TexelStreamBytes(64, 2), 16u);
    EXPECT_EQ(TexelStreamBytes(6, 4), 4u);  // 24 bits: two 16-bit units
    EXPECT_EQ(TexelStreamBytes(1, 16), 2u);
    uint8_t data[4] = {};
    const OutputBlock block{data, 3};
    block.Put16(2, 0xFFFF);
    block.Or8(3, 0xFF);
    block.Put32(0, 0x04030201);  // only the first half fits
    EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{1, 2, 0, 0}));
}
