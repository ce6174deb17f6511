// The texture data decoder on hand-made blocks of every type and every
// 4x4-texel palette mode, its refusals, and a round trip through the writer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

struct Rgba {
    unsigned char r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& c)
{
    return out << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
}

constexpr Rgba kClear{0, 0, 0, 0};

// Colour words of the examples: red, green, blue 31, and the grey 1 and 16.
constexpr uint16_t kRed = 0x001F, kGreen = 0x03E0, kBlue = 0x7C00, kGrey1 = 0x0421,
                   kGrey16 = 0x4210;

std::vector<uint8_t> Words(const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
    return bytes;
}

struct HandMade {
    const char* name;
    CTexture::tType type;
    unsigned short width, height;
    bool transparency;
    std::vector<uint8_t> texel;
    std::vector<uint16_t> palette;
    std::vector<uint16_t> index;
    std::vector<Rgba> shown;  // row by row
};

bool Decode(const HandMade& c, std::vector<Rgba>* shown)
{
    std::vector<uint8_t> texel = c.texel, palette = Words(c.palette), index = Words(c.index);
    palette.reserve(1), index.reserve(1);  // an address even when empty
    CXtf::tMemory memory{texel.data(),   unsigned(texel.size()),
                         palette.data(), unsigned(palette.size()),
                         index.data(),   unsigned(index.size())};
    const CXtfDecoder::tFormat format{c.type, c.width, c.height, c.transparency};
    CTexture out;
    if (!CXtfDecoder().Read(&out, &memory, &format)) return false;
    EXPECT_EQ(out.GetType(), CTexture::TYPE_DIRECT);
    shown->clear();
    for (unsigned y = 0; y < c.height; ++y) {
        for (unsigned x = 0; x < c.width; ++x) {
            Rgba t;
            out.GetDirectColorImage().GetValue(&t.r, &t.g, &t.b, x, y);
            out.GetAlphaImage().GetValue(&t.a, x, y);
            shown->push_back(t);
        }
    }
    return true;
}

// Texel t of a 4x4 block with index t % 4: every index twice per row.
constexpr uint32_t kEveryIndex = 0xE4E4E4E4;

std::vector<Rgba> Block(Rgba i0, Rgba i1, Rgba i2, Rgba i3)
{
    std::vector<Rgba> texels;
    for (unsigned t = 0; t < 16; ++t)
        texels.push_back(t % 4 == 0 ? i0 : t % 4 == 1 ? i1 : t % 4 == 2 ? i2 : i3);
    return texels;
}

std::vector<uint8_t> Bytes32(uint32_t word)
{
    return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
}

// `entries` grey palette entries but entry `i`, which is `word`.
std::vector<uint16_t> GreyWith(unsigned entries, unsigned i, uint16_t word)
{
    std::vector<uint16_t> palette(entries, kGrey1);
    palette[i] = word;
    return palette;
}

// Palette for the block cases: two entries before the block's own (address 1).
const std::vector<uint16_t> kBlockPalette = {kGrey1, kGrey1, kRed, kBlue, kGreen, kGrey16};
constexpr Rgba kShownRed{255, 0, 0, 255}, kShownBlue{0, 0, 255, 255}, kShownGreen{0, 255, 0, 255};
constexpr Rgba kShownGrey1{8, 8, 8, 255}, kShownGrey16{132, 132, 132, 255};

const HandMade kCases[] = {
    {"Palette4",
     CTexture::TYPE_PALETTE4,
     4,
     1,
     false,
     {0xE4, 0},
     {kRed, kGreen, kBlue, kGrey1},
     {},
     {kShownRed, kShownGreen, kShownBlue, kShownGrey1}},
    {"Palette4Transparent",
     CTexture::TYPE_PALETTE4,
     4,
     1,
     true,
     {0xE4, 0},
     {kRed, kGreen, kBlue, kGrey1},
     {},
     {kClear, kShownGreen, kShownBlue, kShownGrey1}},
    // Width 3: the second row continues the stream at bit 12.
    {"Palette16",
     CTexture::TYPE_PALETTE16,
     3,
     2,
     false,
     {0x21, 0x00, 0x12, 0x00},
     {kRed, kGreen, kBlue},
     {},
     {kShownGreen, kShownBlue, kShownRed, kShownRed, kShownBlue, kShownGreen}},
    {"Palette256",
     CTexture::TYPE_PALETTE256,
     2,
     1,
     true,
     {2, 0},
     {kRed, kGreen, kBlue},
     {},
     {kShownBlue, kClear}},
    // Index 17 with alpha bits 6 (0xD1), and alpha bits 0: transparent.
    {"A3I5",
     CTexture::TYPE_A3I5,
     2,
     1,
     false,
     {0xD1, 0x11},
     GreyWith(18, 17, kRed),
     {},
     {{255, 0, 0, 219}, kClear}},
    // Index 5 with alpha bits 31 (0xFD), index 1 with alpha bits 1 (0x09).
    {"A5I3",
     CTexture::TYPE_A5I3,
     2,
     1,
     true,
     {0xFD, 0x09},
     {kGrey1, kGreen, kGrey1, kGrey1, kGrey1, kBlue},
     {},
     {{0, 0, 255, 255}, {0, 255, 0, 8}}},
    // Index 0 stays opaque in the translucent types, transparency or not.
    {"A5I3Index0", CTexture::TYPE_A5I3, 1, 1, true, {0xF8, 0}, {kGreen}, {}, {kShownGreen}},
    {"Direct",
     CTexture::TYPE_DIRECT,
     3,
     1,
     false,
     Words({0x801F, 0x001F, 0xC210}),
     {},
     {},
     {kShownRed, kClear, kShownGrey16}},
    {"Tex4x4Mode0",
     CTexture::TYPE_TEX4X4,
     4,
     4,
     false,
     Bytes32(kEveryIndex),
     kBlockPalette,
     {0x0001},
     Block(kShownRed, kShownBlue, kShownGreen, kClear)},
    // Average of (248, 0, 0) and (0, 0, 248): 124 -> shown 123.
    {"Tex4x4Mode1",
     CTexture::TYPE_TEX4X4,
     4,
     4,
     false,
     Bytes32(kEveryIndex),
     kBlockPalette,
     {0x4001},
     Block(kShownRed, kShownBlue, {123, 0, 123, 255}, kClear)},
    {"Tex4x4Mode2",
     CTexture::TYPE_TEX4X4,
     4,
     4,
     false,
     Bytes32(kEveryIndex),
     kBlockPalette,
     {0x8001},
     Block(kShownRed, kShownBlue, kShownGreen, kShownGrey16)},
    // 5:3 and 3:5 mixes: 155 -> 156 and 93 -> 90.
    {"Tex4x4Mode3",
     CTexture::TYPE_TEX4X4,
     4,
     4,
     false,
     Bytes32(kEveryIndex),
     kBlockPalette,
     {0xC001},
     Block(kShownRed, kShownBlue, {156, 0, 90, 255}, {90, 0, 156, 255})},
    // A block of nothing but transparent texels needs no palette at all.
    {"Tex4x4AllTransparent",
     CTexture::TYPE_TEX4X4,
     4,
     4,
     false,
     Bytes32(0xFFFFFFFF),
     {},
     {0x4000},
     std::vector<Rgba>(16, kClear)},
};

void PrintTo(const HandMade& c, std::ostream* out) { *out << c.name; }

class HandMadeBlocks : public testing::TestWithParam<HandMade> {};

TEST_P(HandMadeBlocks, ShowAsTheHardwareDoes)
{
    std::vector<Rgba> shown;
    ASSERT_TRUE(Decode(GetParam(), &shown));
    EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(XtfDecoder, HandMadeBlocks, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XtfDecoder, RefusesWhatItCannotShow)
{
    std::vector<Rgba> shown;
    auto refused = [&](HandMade c) { return !Decode(c, &shown); };
    const HandMade p4 = kCases[0];
    HandMade c = p4;
    c.palette.pop_back();  // texel 3 points past the palette
    EXPECT_TRUE(refused(c));
    c = p4, c.texel.pop_back();  // the stream is one 16-bit unit
    EXPECT_TRUE(refused(c));
    c = p4, c.type = CTexture::TYPE_NONE;
    EXPECT_TRUE(refused(c));
    c = p4, c.width = 0;
    EXPECT_TRUE(refused(c));
    HandMade block = kCases[10];  // mode 2 at address 1 needs entries 2..5
    c = block, c.palette.pop_back();
    EXPECT_TRUE(refused(c));
    c = block, c.index.clear();
    EXPECT_TRUE(refused(c));
    c = block, c.width = 6;
    EXPECT_TRUE(refused(c));
    // Mode 3 at address 1 with texels of indices 0 and 2 only: the mixed
    // colour 2 needs entry 3 as well as entry 2.
    c = kCases[11], c.texel = Bytes32(0x88888888);
    EXPECT_FALSE(refused(c));
    c.palette.resize(3);
    EXPECT_TRUE(refused(c));
    // Two blocks side by side need two index words.
    c = block, c.width = 8, c.texel = Bytes32(kEveryIndex), c.texel.resize(8);
    c.index = {0x8001, 0x8001};
    EXPECT_FALSE(refused(c));
    c.index.pop_back();
    EXPECT_TRUE(refused(c));
}

// Converted textures, written and read back: each texel shows its own colour
// (through its index, or direct) in 5 bits, stretched to 8.  (The 4x4-texel
// type mixes colours from 5-bit values where the library mixes 8-bit ones, so
// its blocks are checked by hand above.)
TEST(XtfDecoder, ReadsBackWhatTheWriterWrote)
{
    constexpr unsigned kSide = 8;
    std::mt19937 random(7);
    for (CTexture::tType type :
         {CTexture::TYPE_PALETTE4, CTexture::TYPE_A5I3, CTexture::TYPE_PALETTE16,
          CTexture::TYPE_A3I5, CTexture::TYPE_PALETTE256, CTexture::TYPE_DIRECT}) {
        CTexture texture;
        texture.GetDirectColorImage().Create(kSide, kSide, 0, 0, 0);
        texture.GetAlphaImage().Create(kSide, kSide, 255);
        for (unsigned y = 0; y < kSide; ++y)
            for (unsigned x = 0; x < kSide; ++x)
                texture.GetDirectColorImage().SetValue(uint8_t(random()), uint8_t(random()),
                                                       uint8_t(random()), x, y);
        texture.SetType(CTexture::TYPE_DIRECT);
        ASSERT_TRUE(texture.Convert(type));
        unsigned texelBytes, paletteBytes, indexBytes;
        ASSERT_TRUE(
            CXtf().GetDataByteSize(&texelBytes, &paletteBytes, &indexBytes, &texture, false));
        std::vector<uint8_t> texel(texelBytes), palette(paletteBytes + 1), index(indexBytes + 1);
        CXtf::tMemory memory{texel.data(), texelBytes,   palette.data(),
                             paletteBytes, index.data(), indexBytes};
        ASSERT_TRUE(CXtf().Write(&memory, &texture, false));

        CTexture direct = texture;
        ASSERT_TRUE(direct.Convert(CTexture::TYPE_DIRECT));
        const CXtfDecoder::tFormat format{type, kSide, kSide, false};
        CTexture shown;
        ASSERT_TRUE(CXtfDecoder().Read(&shown, &memory, &format)) << type;
        for (unsigned y = 0; y < kSide; ++y) {
            for (unsigned x = 0; x < kSide; ++x) {
                unsigned char r, g, b, sr, sg, sb;
                direct.GetDirectColorImage().GetValue(&r, &g, &b, x, y);
                shown.GetDirectColorImage().GetValue(&sr, &sg, &sb, x, y);
                auto stretch = [](unsigned char v) { return (v >> 3 << 3) | (v >> 5); };
                EXPECT_EQ(sr, stretch(r)) << type << " at " << x << "," << y;
                EXPECT_EQ(sg, stretch(g));
                EXPECT_EQ(sb, stretch(b));
            }
        }
    }
}

}  // namespace
