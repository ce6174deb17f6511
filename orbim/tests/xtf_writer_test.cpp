// The texture data writer through the public interface: aligned sizes, block
// sizes per type, the bytes of each type, alignment, and the failures that
// must leave the caller's memory and texture alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

// The defaulted comparison lets a test check the three sizes in one EXPECT_EQ.
struct Sizes {
    unsigned texel, palette, index;
    bool operator==(const Sizes&) const = default;
};

// A texture of one type filled directly, the way a conversion leaves it.
CTexture PaletteTexture(CTexture::tType type, unsigned w, unsigned h, unsigned colours,
                        const std::function<unsigned(unsigned, unsigned)>& index = nullptr,
                        unsigned char alpha = 255)
{
    CTexture t;
    t.GetColorIndexImage().Create(w, h);
    t.GetColorPalette().Create(colours, 0, 0, 0);
    t.GetAlphaImage().Create(w, h, alpha);
    // Without an index function each texel gets index 0, and the palette stays black until a test
    // sets an entry.
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
            t.GetColorIndexImage().SetValue(index ? index(x, y) : 0, x, y);
    t.SetType(type);
    return t;
}

// The shade goes into red alone, with green and blue 0, so in a written colour word it sits in the
// low five bits.
CTexture DirectTexture(unsigned w, unsigned h,
                       const std::function<unsigned char(unsigned, unsigned)>& shade)
{
    CTexture t;
    t.GetDirectColorImage().Create(w, h, 0, 0, 0);
    t.GetAlphaImage().Create(w, h, 255);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) t.GetDirectColorImage().SetValue(shade(x, y), 0, 0, x, y);
    t.SetType(CTexture::TYPE_DIRECT);
    return t;
}

// A failed query is recorded without stopping the test, and the sizes start at zero so that they
// are never read uninitialised.
Sizes SizesOf(CTexture& t, bool align = false)
{
    Sizes s{};
    EXPECT_TRUE(CXtf().GetDataByteSize(&s.texel, &s.palette, &s.index, &t, align));
    return s;
}

// Blocks of the sizes GetDataByteSize reports, filled with 0xEE so that
// zeroing and untouched bytes show.
struct Blocks {
    // `memory` holds raw pointers into these three vectors: resizing one could leave its pointer
    // dangling, and a copied Blocks would still point at the original's bytes.
    std::vector<uint8_t> texel, palette, index;
    CXtf::tMemory memory;
    explicit Blocks(Sizes s) : texel(s.texel, 0xEE), palette(s.palette, 0xEE), index(s.index, 0xEE)
    {
        memory = {texel.data(), s.texel, palette.data(), s.palette, index.data(), s.index};
    }
    // The texture is not const because an aligned write may enlarge it in place.
    bool Write(CTexture& t, bool align = false) { return CXtf().Write(&memory, &t, align); }
    // `at` is a byte offset, not a word number, and the low byte comes first: bytes 0x1F, 0x06
    // read as 0x61F.
    unsigned Word(const std::vector<uint8_t>& block, unsigned at) const
    {
        return block[at] | block[at + 1] << 8;
    }
};

}  // namespace

TEST(XtfWriter, NearestAlignedSize)
{
    // Sizes round up to a power of two from 8 to 1024, so 100 gives 128. Zero and 1025 have no
    // aligned size and give -1.
    const std::pair<unsigned short, int> cases[] = {{1, 8},       {8, 8},     {9, 16}, {100, 128},
                                                    {1024, 1024}, {1025, -1}, {0, -1}};
    for (auto [size, aligned] : cases) EXPECT_EQ(CXtf().GetNearXTFSize(size), aligned) << size;
}

TEST(XtfWriter, BlockSizesPerType)
{
    // Texels are packed at the type's bit width and palette colours take two bytes: 64 two-bit
    // texels make 16 bytes, and 4 colours make 8.
    struct Case {
        CTexture::tType type;
        unsigned w, h;
        Sizes expected;
    } cases[] = {
        {CTexture::TYPE_PALETTE4, 8, 8, {16, 8, 0}},
        {CTexture::TYPE_A5I3, 8, 8, {64, 16, 0}},
        {CTexture::TYPE_PALETTE16, 8, 8, {32, 32, 0}},
        {CTexture::TYPE_A3I5, 8, 8, {64, 64, 0}},
        {CTexture::TYPE_PALETTE256, 8, 8, {64, 512, 0}},
        {CTexture::TYPE_PALETTE16, 3, 1, {2, 32, 0}},  // 12 bits: one whole 16-bit unit
        {CTexture::TYPE_PALETTE4, 9, 1, {4, 8, 0}},    // 18 bits: two units
    };
    // Indexed by the numeric value of the type, so it depends on the order of the enumerators. A
    // case of another type needs its own entry here, or the lookup runs past the array.
    const unsigned paletteSize[] = {4, 8, 16, 32, 256};
    for (const Case& c : cases) {
        CTexture t = PaletteTexture(c.type, c.w, c.h, paletteSize[c.type]);
        EXPECT_EQ(SizesOf(t), c.expected) << "type " << c.type << " " << c.w << "x" << c.h;
    }
    // 100 x 60 texels of two bytes make 12000. Aligned, the picture counts as 128 x 64, which
    // makes 16384.
    CTexture direct = DirectTexture(100, 60, [](unsigned, unsigned) { return 0; });
    EXPECT_EQ(SizesOf(direct), (Sizes{12000, 0, 0}));
    EXPECT_EQ(SizesOf(direct, true), (Sizes{16384, 0, 0}));
    // No type has been set and a width of 2000 has no aligned size, so the query must report
    // failure.
    CTexture none;
    none.GetColorIndexImage().Create(2000, 8);
    unsigned a, b, c;
    EXPECT_FALSE(CXtf().GetDataByteSize(&a, &b, &c, &none, true));
}

TEST(XtfWriter, PaletteTypeTexelStreams)
{
    // One texel at (x, y) gets `index` and the rest get 0; `byte` is where it must land. In the
    // 6-wide picture (0, 1) is texel 6, and 6 * 4 bits is bit 24, the start of byte 3. For A3I5,
    // alpha 200 keeps its top three bits, 0xC0, and index 17 adds 0x11, giving 0xD1.
    struct Case {
        CTexture::tType type;
        unsigned w, x, y, index, byte;
        uint8_t expected;
        unsigned char alpha;
    } cases[] = {
        {CTexture::TYPE_PALETTE4, 8, 0, 0, 3, 0, 0x03, 255},
        {CTexture::TYPE_PALETTE4, 8, 4, 0, 2, 1, 0x02, 255},
        {CTexture::TYPE_PALETTE4, 8, 0, 1, 1, 2, 0x01, 255},
        {CTexture::TYPE_PALETTE16, 8, 1, 0, 9, 0, 0x90, 255},
        {CTexture::TYPE_PALETTE16, 6, 0, 1, 5, 3, 0x05, 255},  // row 1 of a 6-wide picture: bit 24
        {CTexture::TYPE_A3I5, 8, 2, 0, 17, 2, 0xD1, 200},
        {CTexture::TYPE_A5I3, 8, 2, 0, 5, 2, 0xFD, 255},
        {CTexture::TYPE_PALETTE256, 8, 7, 7, 200, 63, 200, 255},
    };
    for (const Case& c : cases) {
        // 256 colours keep the largest index of the cases, 200, inside the palette whatever the
        // type.
        CTexture t = PaletteTexture(
            c.type, c.w, 8, 256,
            [&](unsigned x, unsigned y) { return x == c.x && y == c.y ? c.index : 0; }, c.alpha);
        Blocks blocks(SizesOf(t));
        ASSERT_TRUE(blocks.Write(t)) << "type " << c.type;
        // The whole block is compared, so a store into a wrong byte shows too. Around the marked
        // texel, A3I5 at alpha 200 leaves 0xC0 and A5I3 at alpha 255 leaves 0xF8.
        for (unsigned i = 0; i < blocks.texel.size(); ++i) {
            // The translucent types carry the alpha bits in every texel.
            const uint8_t background = c.type == CTexture::TYPE_A3I5   ? (c.alpha & 0xE0)
                                       : c.type == CTexture::TYPE_A5I3 ? (c.alpha & 0xF8)
                                                                       : 0;
            ASSERT_EQ(blocks.texel[i], i == c.byte ? c.expected : background)
                << "type " << c.type << " byte " << i;
        }
    }
}

TEST(XtfWriter, PaletteAndDirectColourWords)
{
    // Each channel loses its low three bits: 255, 128, 8 become 31, 16, 1, and 31 + (16 << 5) + (1
    // << 10) is 0x61F. Entry 1 starts at byte 2, and palette words leave bit 15 clear.
    CTexture t = PaletteTexture(CTexture::TYPE_PALETTE4, 8, 8, 4);
    t.GetColorPalette().SetValue(255, 128, 8, 1);
    Blocks blocks(SizesOf(t));
    ASSERT_TRUE(blocks.Write(t));
    EXPECT_EQ(blocks.Word(blocks.palette, 2), 0x61Fu);
    EXPECT_EQ(blocks.Word(blocks.palette, 0), 0u);

    // In direct colour bit 15 marks an opaque texel. Alpha 1 is enough to set it, while alpha 0
    // clears it but keeps the colour, hence 0x7FFF. The untouched black texel reads 0x8000.
    CTexture direct = DirectTexture(8, 8, [](unsigned, unsigned) { return 0; });
    direct.GetDirectColorImage().SetValue(255, 255, 255, 0, 0);
    direct.GetDirectColorImage().SetValue(255, 255, 255, 1, 0);
    direct.GetAlphaImage().SetValue(1, 0, 0);
    direct.GetAlphaImage().SetValue(0, 1, 0);
    Blocks words(SizesOf(direct));
    ASSERT_TRUE(words.Write(direct));
    EXPECT_EQ(words.Word(words.texel, 0), 0xFFFFu);
    EXPECT_EQ(words.Word(words.texel, 2), 0x7FFFu);
    EXPECT_EQ(words.Word(words.texel, 4), 0x8000u);
}

TEST(XtfWriter, Tex4x4BlockWordsAndPaletteIndexes)
{
    // Two blocks side by side: the left one holds index 3 throughout, the right one has 1 in its
    // first texel, 2 in its last and 0 between.
    CTexture t = PaletteTexture(CTexture::TYPE_TEX4X4, 8, 4, 12, [](unsigned x, unsigned y) {
        return x < 4 ? 3u : (x == 4 && y == 0 ? 1u : x == 7 && y == 3 ? 2u : 0u);
    });
    // One mode and one address per block, joined as mode << 14 | address: 2 and 5 give 0x8005, 1
    // and 0x3FFF give 0x7FFF. The second address is the largest that fits in 14 bits and lies far
    // past the 12 colours, yet the write must succeed.
    t.GetColorPaletteAttribute().Create(2, 2);
    t.GetColorPaletteAttribute()[1] = 1;
    t.GetColorPaletteAddress().Create(4, 2, 5);
    t.GetColorPaletteAddress().SetValue(0x3FFF, 1);
    Blocks blocks(SizesOf(t));
    ASSERT_EQ(blocks.index.size(), 4u);
    ASSERT_TRUE(blocks.Write(t));
    EXPECT_EQ(std::vector<uint8_t>(blocks.texel.begin(), blocks.texel.begin() + 4),
              std::vector<uint8_t>(4, 0xFF));
    // (0, 0) = 1 in bits 0..1, (3, 3) = 2 in bits 30..31
    EXPECT_EQ(std::vector<uint8_t>(blocks.texel.begin() + 4, blocks.texel.end()),
              (std::vector<uint8_t>{0x01, 0, 0, 0x80}));
    EXPECT_EQ(blocks.Word(blocks.index, 0), 0x8005u);
    EXPECT_EQ(blocks.Word(blocks.index, 2), 0x7FFFu);
}

TEST(XtfWriter, AlignmentEnlargesTheTextureByRepeatingTheEdges)
{
    // The shade peaks at 99 + 2 * 59 = 217, so it never wraps in a byte and the last column and
    // row keep distinct values to repeat.
    CTexture t = DirectTexture(
        100, 60, [](unsigned x, unsigned y) { return static_cast<unsigned char>(x + 2 * y); });
    Blocks blocks(SizesOf(t, true));
    ASSERT_TRUE(blocks.Write(t, true));
    // The caller's own texture is enlarged, not a temporary copy.
    EXPECT_EQ(t.GetWidth(), 128);
    EXPECT_EQ(t.GetHeight(), 64);
    // Offsets use the new row length of 128. The old corner has shade 217, and 217 >> 3 is 27, so
    // its word is 0x801B; the new corner at (127, 63) must repeat it.
    const unsigned edge = blocks.Word(blocks.texel, 2 * (59 * 128 + 99));
    EXPECT_EQ(edge, 0x8000u | ((99 + 2 * 59) >> 3));
    EXPECT_EQ(blocks.Word(blocks.texel, 2 * (63 * 128 + 127)), edge);
    EXPECT_EQ(blocks.Word(blocks.texel, 2 * (10 * 128 + 120)),
              blocks.Word(blocks.texel, 2 * (10 * 128 + 99)));
}

TEST(XtfWriter, FailuresAndWhatTheyLeave)
{
    CTexture t =
        PaletteTexture(CTexture::TYPE_PALETTE16, 8, 8, 16, [](unsigned x, unsigned) { return x; });
    {
        Sizes s = SizesOf(t);
        // The intact 0xEE in both blocks shows that the size check comes before the zeroing.
        s.texel -= 1;  // one byte short: nothing is written
        Blocks blocks(s);
        EXPECT_FALSE(blocks.Write(t));
        EXPECT_EQ(blocks.texel, std::vector<uint8_t>(s.texel, 0xEE));
        EXPECT_EQ(blocks.palette, std::vector<uint8_t>(s.palette, 0xEE));
    }
    {
        Blocks blocks(SizesOf(t));
        blocks.memory.pPalette = nullptr;  // texels written, then the missing palette fails
        EXPECT_FALSE(blocks.Write(t));
        // Texels 0 and 1 have indexes 0 and 1, and the second takes the high half of the byte:
        // 0x10.
        EXPECT_EQ(blocks.texel[0], 0x10);
    }
    {
        Blocks blocks(SizesOf(t));
        blocks.memory.pTexel = nullptr;
        EXPECT_FALSE(blocks.Write(t));
    }
    {
        // The blocks have the right sizes for the original, so the missing type is what makes the
        // write fail, after the zeroing.
        CTexture none = t;
        none.SetType(CTexture::TYPE_NONE);
        Blocks blocks(SizesOf(t));
        EXPECT_FALSE(blocks.Write(none));
        EXPECT_EQ(blocks.palette, std::vector<uint8_t>(blocks.palette.size(), 0));  // zeroed first
    }
    {
        // A width of 1100 has no aligned size, so the write must fail and leave the texture as
        // wide as it was.
        CTexture huge = PaletteTexture(CTexture::TYPE_PALETTE16, 1100, 4, 16);
        Blocks blocks(SizesOf(huge));
        EXPECT_FALSE(blocks.Write(huge, true));
        EXPECT_EQ(huge.GetWidth(), 1100);
    }
}

// Textures whose containers disagree with each other (filled by a caller, not
// by a conversion): the writer neither reads past a container nor reports an
// enlargement or a block index it could not make.
TEST(XtfWriter, MismatchedContainersAreRefusedOrReadWithinBounds)
{
    // Modes and addresses are counted separately from the texels, so either array can be made too
    // short or too long for the picture.
    auto tex4x4 = [](unsigned h, unsigned modes, unsigned addresses) {
        CTexture t = PaletteTexture(CTexture::TYPE_TEX4X4, 4, h, 4);
        t.GetColorPaletteAttribute().Create(modes, 2);
        t.GetColorPaletteAddress().Create(4, addresses, 0);
        return t;
    };
    struct Case {
        const char* name;
        CTexture texture;
        bool align;
    } refused[] = {
        {"block arrays too short to be enlarged", tex4x4(8, 1, 1), true},  // stays 4 x 8
        {"a mode without an address", tex4x4(4, 64, 1), false},
    };
    for (Case& c : refused) {
        Sizes s = SizesOf(c.texture, c.align);
        // 128 bytes hold 64 index values, one for each mode of the second case, so a short index
        // block cannot be the cause of the refusal.
        s.index = std::max(s.index, 128u);
        Blocks blocks(s);
        EXPECT_FALSE(blocks.Write(c.texture, c.align)) << c.name;
        EXPECT_EQ(c.texture.GetWidth(), 4) << c.name;
        EXPECT_EQ(blocks.index, std::vector<uint8_t>(s.index, 0xEE)) << c.name;
    }

    // Texels past the end of a smaller alpha image count as opaque.
    CTexture direct = DirectTexture(8, 8, [](unsigned, unsigned) { return 0; });
    // The 16 alpha values are matched by running texel number, not by coordinates. Texel 15 is (7,
    // 1), outside a 4 x 4 square, yet takes the last stored alpha, 0; texel 63 has none and counts
    // as opaque.
    direct.GetAlphaImage().Create(4, 4, 0);
    Blocks words(SizesOf(direct));
    ASSERT_TRUE(words.Write(direct));
    EXPECT_EQ(words.Word(words.texel, 2 * 15), 0u);
    EXPECT_EQ(words.Word(words.texel, 2 * 63), 0x8000u);
    CTexture a3i5 = PaletteTexture(CTexture::TYPE_A3I5, 8, 8, 32);
    a3i5.GetAlphaImage().Create(4, 4, 0);
    Blocks texels(SizesOf(a3i5));
    ASSERT_TRUE(texels.Write(a3i5));
    EXPECT_EQ(texels.texel[15], 0u);
    EXPECT_EQ(texels.texel[63], 0xE0u);
}

// A picture converted to the 4x4-texel type and written: decoding the written
// bytes the way the hardware does gives the colours the library itself
// decodes, at the 5-bit precision of the colour words.
TEST(XtfWriter, WrittenTex4x4DecodesToTheTexturesOwnColours)
{
    CTexture t;
    t.GetDirectColorImage().Create(16, 8, 0, 0, 0);
    t.GetAlphaImage().Create(16, 8, 255);
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 16; ++x)
            t.GetDirectColorImage().SetValue(static_cast<unsigned char>(x * 16),
                                             static_cast<unsigned char>(y * 30),
                                             static_cast<unsigned char>((x * y) % 7 * 36), x, y);
    t.SetType(CTexture::TYPE_DIRECT);
    ASSERT_TRUE(t.Convert(CTexture::TYPE_TEX4X4));
    Blocks blocks(SizesOf(t));
    ASSERT_TRUE(blocks.Write(t));
    // The library's own decoding of a copy is the reference for the bytes decoded by hand below.
    CTexture decoded = t;
    ASSERT_TRUE(decoded.Convert(CTexture::TYPE_DIRECT));

    // Moves a five-bit channel to the top of a byte, to compare with an 8-bit channel whose low
    // three bits are masked off.
    auto channel = [](unsigned word, int shift) { return (word >> shift & 31) << 3; };
    for (unsigned y = 0; y < 8; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            // The picture is four blocks wide and blocks run row by row: texel (6, 5) is in block
            // 4 + 1 = 5.
            const unsigned block = (y / 4) * 4 + x / 4;
            const unsigned value = blocks.Word(blocks.index, 2 * block);
            // The address counts pairs of palette entries, hence the doubling: 0x8005 means mode 2
            // with its colours from entry 10.
            const unsigned base = 2 * (value & 0x3FFF), mode = value >> 14;
            // A block takes four bytes, one per texel row, with the leftmost texel in the lowest
            // two bits.
            const unsigned word = blocks.texel[4 * block + (y % 4)] >> (2 * (x % 4)) & 3;
            // The plain lookup at base + word holds for mode 2, where the four values name four
            // stored colours. Other modes have mixed or transparent values, so the test stops if
            // one appears.
            ASSERT_EQ(mode, 2u) << "every block of this picture has three or more colours";
            const unsigned colour = blocks.Word(blocks.palette, 2 * (base + word));
            unsigned char r, g, b;
            decoded.GetDirectColorImage().GetValue(&r, &g, &b, x, y);
            EXPECT_EQ(channel(colour, 0), r & 0xF8u) << x << "," << y;
            EXPECT_EQ(channel(colour, 5), g & 0xF8u) << x << "," << y;
            EXPECT_EQ(channel(colour, 10), b & 0xF8u) << x << "," << y;
        }
}
