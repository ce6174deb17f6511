// The texture: routing of Convert, the conversions to and from the palette
// types and the 4x4-texel type, and the colour processor it converts through.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_pictures.h"

using namespace Orbim;
using namespace pictures;

namespace {

using Factor = CDefaultColorProcessor::tConvertFactor;

// Converts through a processor of its own with the given settings.
struct Converter {
    // The texture keeps a pointer to this member, so a Converter must outlive the conversions of
    // the textures it was used on. The tests declare it before the texture, so it is destroyed
    // after it.
    CDefaultColorProcessor processor;

    explicit Converter(const Factor& factor) { processor.SetConvertFactor(&factor); }

    bool operator()(CTexture& texture, CTexture::tType type)
    {
        texture.SetColorProcessor(&processor);
        return texture.Convert(type);
    }
};

// Flattens the index plane row by row, so element y * width + x belongs to texel (x, y).
std::vector<unsigned char> Indexes(const CTexture& texture)
{
    return Plane(texture.GetColorIndexImage().GetColorIndexData());
}

TEST(TextureConvertTest, RoutingWithoutWork)
{
    // With type NONE and no images there is nothing to convert, which counts as success and not as
    // an error.
    CTexture empty;
    EXPECT_TRUE(empty.Convert(CTexture::TYPE_DIRECT));
    EXPECT_EQ(empty.GetType(), CTexture::TYPE_NONE);

    // The direct image is present but the label says NONE. Convert goes by the type alone, so it
    // reports success, builds no palette and leaves the image where it was.
    CTexture unlabelled = DirectTexture(2, 2, {{1, 1, 1}});
    unlabelled.SetType(CTexture::TYPE_NONE);
    EXPECT_TRUE(unlabelled.Convert(CTexture::TYPE_PALETTE16));
    EXPECT_EQ(unlabelled.GetType(), CTexture::TYPE_NONE);
    EXPECT_TRUE(unlabelled.GetDirectColorImage().IsAvailable());
    EXPECT_FALSE(unlabelled.GetColorPalette().IsAvailable());

    CTexture direct = DirectTexture(2, 2, {{1, 1, 1}});
    // The cast yields a target that Convert has no route for. It returns false and the type stays
    // as it was.
    EXPECT_FALSE(direct.Convert(static_cast<CTexture::tType>(7)));
    EXPECT_EQ(direct.GetType(), CTexture::TYPE_DIRECT);
    EXPECT_FALSE(direct.IsPaletteType());
    // The images are untouched here. IsPaletteType must be false for NONE as well as for DIRECT.
    direct.SetType(CTexture::TYPE_NONE);
    EXPECT_FALSE(direct.IsPaletteType());
}

TEST(TextureConvertTest, FewColoursBecomeThePaletteInOrderOfFirstAppearance)
{
    // 7 reduces to 0 but lies nearer to 8.
    CTexture texture =
        DirectTexture(3, 2, {{8, 8, 8}, {0, 0, 0}, {7, 7, 7}, {255, 0, 0}, {8, 8, 8}, {1, 0, 0}});
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE4));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_PALETTE4);
    EXPECT_EQ(Colours(texture.GetColorPalette()),
              (std::vector<Rgb>{{8, 8, 8}, {0, 0, 0}, {255, 0, 0}}));
    // Building the palette and choosing the indexes are separate steps: entries come from the
    // reduced colours, but each original texel is then matched to its nearest entry. So {7, 7, 7}
    // gets index 0, not the index of black, and {1, 0, 0} gets index 1 without adding an entry.
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{0, 1, 0, 2, 0, 1}));
    // PALETTE4 carries neither direct colour nor alpha, so both images are released once the
    // conversion has succeeded.
    EXPECT_FALSE(texture.GetDirectColorImage().IsAvailable());
    EXPECT_FALSE(texture.GetAlphaImage().IsAvailable());
    EXPECT_EQ(texture.GetWidth(), 3);
    EXPECT_EQ(texture.GetHeight(), 2);
}

TEST(TextureConvertTest, ColoursAreReducedToFiveBits)
{
    // A channel keeps its top five bits and refills the low three from its top three: 0x80 becomes
    // 0x80 | 4 = 0x84, 0x07 becomes 0, and 0xFF stays 0xFF. The second texel, with 0x81, 0x06 and
    // 0xFE, reduces to the same colour, so the two share a single entry.
    CTexture texture = DirectTexture(2, 1, {{0x80, 0x07, 0xFF}, {0x81, 0x06, 0xFE}});
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE16));
    EXPECT_EQ(Colours(texture.GetColorPalette()), (std::vector<Rgb>{{0x84, 0x00, 0xFF}}));
}

TEST(TextureConvertTest, TranslucentTypesKeepTheAlphaImage)
{
    for (CTexture::tType type : {CTexture::TYPE_A5I3, CTexture::TYPE_A3I5}) {
        CTexture texture = DirectTexture(2, 1, {{1, 1, 1}, {2, 2, 2}});
        // The arguments are value, x, y. The 40 must come back as exactly 40 for both types, so
        // the conversion does not round alpha to a coarser step.
        texture.GetAlphaImage().SetValue(40, 1, 0);
        ASSERT_TRUE(texture.Convert(type));
        EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
                  (std::vector<unsigned char>{255, 40}));
    }
}

TEST(TextureConvertTest, MissingAlphaImageCountsAsOpaqueAndAMismatchedOneIsRefused)
{
    CTexture texture = DirectTexture(2, 1, {{1, 1, 1}, {2, 2, 2}});
    // Once cleared, the alpha image is unavailable. The translucent type needs one, so the
    // conversion supplies a plane filled with 255.
    texture.GetAlphaImage().Clear();
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_A3I5));
    EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
              (std::vector<unsigned char>{255, 255}));

    CTexture mismatched = DirectTexture(2, 1, {{1, 1, 1}, {2, 2, 2}});
    // One alpha value for a picture of two texels. The size is checked even though PALETTE4 would
    // drop the alpha image, and the refusal leaves the type and the direct image in place.
    mismatched.GetAlphaImage().Create(1, 1, 255);
    EXPECT_FALSE(mismatched.Convert(CTexture::TYPE_PALETTE4));
    EXPECT_EQ(mismatched.GetType(), CTexture::TYPE_DIRECT);
    EXPECT_TRUE(mismatched.GetDirectColorImage().IsAvailable());
}

// Its channels are only 0 and 255, which the reduction to five bits leaves unchanged, so the
// expected palettes can hold it as it is.
const Rgb kKey{255, 0, 255};

TEST(TextureConvertTest, KeyColourTakesEntryZeroAndOnlyTransparentTexelsUseIt)
{
    // bUseAlphaImage is not set here, so a texel is transparent when its colour equals
    // transparentColor, and its alpha plays no part.
    Factor factor{};
    factor.bTransparency = true;
    factor.transparentColor = {kKey.r, kKey.g, kKey.b};
    Converter convert(factor);
    CTexture texture = DirectTexture(4, 1, {{8, 8, 8}, kKey, {206, 206, 206}, kKey});
    ASSERT_TRUE(convert(texture, CTexture::TYPE_PALETTE4));
    // The key is put in front although it appears second in the picture. That moves the other
    // colours up by one: {8, 8, 8} becomes entry 1 and {206, 206, 206} entry 2.
    EXPECT_EQ(Colours(texture.GetColorPalette()),
              (std::vector<Rgb>{kKey, {8, 8, 8}, {206, 206, 206}}));
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{1, 0, 2, 0}));
}

TEST(TextureConvertTest, WithAlphaImageAnOpaqueTexelOfTheKeyColourNeverGetsEntryZero)
{
    Factor factor{};
    factor.bTransparency = true;
    // Now the alpha value decides which texels are transparent, and a match with transparentColor
    // does not.
    factor.bUseAlphaImage = true;
    factor.transparentColor = {kKey.r, kKey.g, kKey.b};
    Converter convert(factor);
    CTexture texture = DirectTexture(3, 1, {kKey, {8, 8, 8}, {90, 90, 90}});
    // Texel 2 has alpha 127 and counts as transparent: it gets index 0 and its colour, {90, 90,
    // 90}, does not enter the palette. Texel 0 is opaque and merely has the key's colour, so that
    // colour is stored a second time as entry 1 and stays apart from the transparent entry.
    texture.GetAlphaImage().SetValue(127, 2, 0);
    ASSERT_TRUE(convert(texture, CTexture::TYPE_A5I3));
    EXPECT_EQ(Colours(texture.GetColorPalette()), (std::vector<Rgb>{kKey, kKey, {8, 8, 8}}));
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{1, 2, 0}));
    EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
              (std::vector<unsigned char>{255, 255, 127}));
}

// 16 colours that the reduction to 5 bits leaves distinct and unchanged.
std::vector<Rgb> SixteenColours()
{
    std::vector<Rgb> texels;
    for (unsigned int i = 0; i < 16; ++i) {
        const unsigned int red = i * 8;
        // The low bits are filled in the same way as the reduction fills them, so reducing again
        // changes nothing. For i = 5, red is 40 | 1 = 41; for i = 15 it is 120 | 3 = 123. The
        // constant 0x42 is 0x40 | 2 and stays the same too.
        texels.push_back({static_cast<unsigned char>((red & 0xF8) | (red >> 5)), 0x42, 0x42});
    }
    return texels;
}

TEST(TextureConvertTest, AFullPaletteLosesItsLastColourToTheKey)
{
    Factor factor{};
    factor.bTransparency = true;
    factor.transparentColor = {kKey.r, kKey.g, kKey.b};
    Converter convert(factor);
    CTexture full = DirectTexture(16, 1, SixteenColours());
    ASSERT_TRUE(convert(full, CTexture::TYPE_PALETTE16));
    // Sixteen colours and the key make 17 entries, one more than PALETTE16 holds. The key goes in
    // first and the last colour falls off the end.
    std::vector<Rgb> expected = SixteenColours();
    expected.insert(expected.begin(), kKey);
    expected.pop_back();
    EXPECT_EQ(Colours(full.GetColorPalette()), expected);
    // The lost colour maps to its neighbour.
    EXPECT_EQ(full.GetColorIndexImage().GetColorIndexData()[15], 15);

    // With fifteen colours the key fills the sixteenth place, so no colour is lost.
    std::vector<Rgb> fifteen = SixteenColours();
    fifteen.pop_back();
    CTexture roomy = DirectTexture(15, 1, fifteen);
    ASSERT_TRUE(convert(roomy, CTexture::TYPE_PALETTE16));
    fifteen.insert(fifteen.begin(), kKey);
    EXPECT_EQ(Colours(roomy.GetColorPalette()), fifteen);
}

TEST(TextureConvertTest, AFullyTransparentPictureGetsTheKeyAlone)
{
    Factor factor{};
    factor.bTransparency = true;
    factor.transparentColor = {kKey.r, kKey.g, kKey.b};
    Converter convert(factor);
    // No opaque texel is left to supply a colour. The conversion must still succeed, with a
    // palette of one entry and not an empty one.
    CTexture texture = DirectTexture(2, 2, {kKey, kKey, kKey, kKey});
    ASSERT_TRUE(convert(texture, CTexture::TYPE_PALETTE256));
    EXPECT_EQ(Colours(texture.GetColorPalette()), (std::vector<Rgb>{kKey}));
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{0, 0, 0, 0}));
}

TEST(TextureConvertTest, FixedPaletteIsCutToTheTypeAndItsFirstEntryIsTheKey)
{
    CColorPalette fixed;
    // Twenty entries, with reds from 0 to 228 in steps of 12, are more than PALETTE16 can take, so
    // entries 16 to 19 are cut off.
    fixed.Create(20, 0, 0, 0);
    for (unsigned int i = 0; i < 20; ++i)
        fixed.SetValue(static_cast<unsigned char>(i * 12), 0, 0, i);
    Factor factor{};
    factor.pFixedPalette = &fixed;
    Converter plain(factor);
    CTexture texture = DirectTexture(3, 1, {{0, 0, 0}, {25, 0, 0}, {230, 0, 0}});
    ASSERT_TRUE(plain(texture, CTexture::TYPE_PALETTE16));
    EXPECT_EQ(texture.GetColorPalette().GetNumber(), 16u);
    // A fixed palette is taken over without the reduction to five bits, which would have turned
    // 180 into 181.
    EXPECT_EQ(Colours(texture.GetColorPalette())[15], (Rgb{180, 0, 0}));
    // Red 25 is nearest to 24, which is entry 2. Red 230 would suit entry 19 with its 228, but
    // that entry was cut, so the last remaining one, 15, is used.
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{0, 2, 15}));

    factor.bTransparency = true;
    Converter keyed(factor);
    CTexture transparent = DirectTexture(3, 1, {{0, 0, 0}, {1, 0, 0}, {12, 0, 0}});
    ASSERT_TRUE(keyed(transparent, CTexture::TYPE_PALETTE16));
    // No key is inserted in front of a fixed palette, or red 12 would have index 2 and not 1. Red
    // 1 goes to entry 0, being nearer to 0 than to 12.
    EXPECT_EQ(Indexes(transparent), (std::vector<unsigned char>{0, 0, 1}));
}

TEST(TextureConvertTest, UnavailableFixedPaletteFailsAndLeavesTheTextureDirect)
{
    // Create is never called on this palette, so it is not available, although the pointer to it
    // is not null.
    CColorPalette never;
    Factor factor{};
    factor.pFixedPalette = &never;
    Converter convert(factor);
    CTexture texture = DirectTexture(2, 1, {{1, 1, 1}, {2, 2, 2}});
    EXPECT_FALSE(convert(texture, CTexture::TYPE_PALETTE16));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_DIRECT);
    EXPECT_EQ(DirectTexels(texture.GetDirectColorImage()),
              (std::vector<Rgb>{{1, 1, 1}, {2, 2, 2}}));
    EXPECT_TRUE(texture.GetAlphaImage().IsAvailable());
}

// Ten colours that survive the reduction to 5 bits.
CTexture TenColourPalette16()
{
    std::vector<Rgb> texels;
    for (unsigned char i = 0; i < 10; ++i)
        texels.push_back({static_cast<unsigned char>(i * 24), 0, 0});
    CTexture texture = DirectTexture(10, 1, texels);
    // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a texture.
    EXPECT_TRUE(texture.Convert(CTexture::TYPE_PALETTE16));
    return texture;
}

TEST(TexturePaletteTypeTest, ALargerTypeOnlyRelabels)
{
    CTexture texture = TenColourPalette16();
    const std::vector<Rgb> colours = Colours(texture.GetColorPalette());
    // The ten entries already fit the larger type, so the palette and the indexes must come
    // through unchanged, with no new quantisation.
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE256));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_PALETTE256);
    EXPECT_EQ(Colours(texture.GetColorPalette()), colours);
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(TexturePaletteTypeTest, ASmallerTypeRequantisesThroughDirectColour)
{
    CTexture texture = TenColourPalette16();
    // Ten entries cannot be cut to four by relabelling, so the texture goes back to direct colour
    // and is quantised anew. The test fixes only the upper bound of the palette, and the temporary
    // direct image must be gone at the end.
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE4));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_PALETTE4);
    EXPECT_LE(texture.GetColorPalette().GetNumber(), 4u);
    EXPECT_FALSE(texture.GetDirectColorImage().IsAvailable());
    EXPECT_EQ(texture.GetColorIndexImage().GetNumber(), 10u);
}

TEST(TexturePaletteTypeTest, TranslucentTypesGainAndLoseTheAlphaImage)
{
    CTexture texture = DirectTexture(2, 1, {{1, 1, 1}, {200, 2, 2}});
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE4));
    // The step to PALETTE4 dropped the alpha image, so this one has to make a new, fully opaque
    // one.
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_A3I5));
    EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
              (std::vector<unsigned char>{255, 255}));
    texture.GetAlphaImage().SetValue(9, 0, 0);
    // Going from one translucent type to the other must keep the existing alpha values, here the
    // 9. The step to PALETTE16 after it drops them.
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_A5I3));
    EXPECT_EQ(texture.GetAlphaImage().GetAlphaChannel()[0], 9);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE16));
    EXPECT_FALSE(texture.GetAlphaImage().IsAvailable());
}

TEST(TexturePaletteTypeTest, BackToDirectColourLooksUpEveryIndex)
{
    CTexture texture = DirectTexture(3, 1, {{8, 8, 8}, {255, 0, 0}, {7, 7, 7}});
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_A3I5));
    texture.GetAlphaImage().SetValue(3, 1, 0);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_DIRECT));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_DIRECT);
    // Direct colour is read back from the palette, so what the palette lost stays lost: {7, 7, 7}
    // was given the entry {8, 8, 8} and returns as that.
    EXPECT_EQ(DirectTexels(texture.GetDirectColorImage()),
              (std::vector<Rgb>{{8, 8, 8}, {255, 0, 0}, {8, 8, 8}}));
    EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
              (std::vector<unsigned char>{255, 3, 255}));
    EXPECT_FALSE(texture.GetColorPalette().IsAvailable());
    EXPECT_FALSE(texture.GetColorIndexImage().IsAvailable());

    // A type without an alpha image still yields a direct picture with one, filled with 255.
    CTexture opaque = DirectTexture(1, 1, {{8, 8, 8}});
    ASSERT_TRUE(opaque.Convert(CTexture::TYPE_PALETTE16));
    ASSERT_TRUE(opaque.Convert(CTexture::TYPE_DIRECT));
    EXPECT_EQ(Plane(opaque.GetAlphaImage().GetAlphaChannel()), (std::vector<unsigned char>{255}));
}

// Records what the texture prepared for the block compression.
class PreparedBlocks : public CDefaultColorProcessor {
public:
    // Convert calls this after it has created the containers for the blocks, so the sizes are
    // recorded as the compression would see them. Nothing is compressed, and the return value
    // decides whether Convert succeeds.
    bool ConvertToTex4x4(CTexture* texture) override
    {
        indexes = texture->GetColorIndexImage().GetNumber();
        colours = texture->GetColorPalette().GetNumber();
        attributes = texture->GetColorPaletteAttribute().GetByteSize();
        addresses = texture->GetColorPaletteAddress().GetNumber();
        addressWidth = texture->GetColorPaletteAddress().GetByteCount();
        return succeed;
    }

    bool succeed = true;
    // The zeros show whether the hook ran at all: a texture refused earlier leaves them as they
    // are.
    unsigned int indexes = 0, colours = 0, attributes = 0, addresses = 0, addressWidth = 0;
};

TEST(TextureTex4x4Test, ConversionPreparesOneEntryPerBlock)
{
    PreparedBlocks blocks;
    // A picture of 8 x 8 has 64 indexes and 64 / 16 = 4 blocks. Each block gets one attribute
    // byte, one address and room for four colours, hence 16 colours in all.
    CTexture texture = DirectTexture(8, 8, {{1, 2, 3}});
    texture.SetColorProcessor(&blocks);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(blocks.indexes, 64u);
    EXPECT_EQ(blocks.colours, 16u);
    EXPECT_EQ(blocks.attributes, 4u);
    EXPECT_EQ(blocks.addresses, 4u);
    EXPECT_EQ(blocks.addressWidth, 4u);
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_TEX4X4);
    EXPECT_FALSE(texture.GetDirectColorImage().IsAvailable());
    EXPECT_FALSE(texture.GetAlphaImage().IsAvailable());
}

TEST(TextureTex4x4Test, SidesMustBeMultiplesOfFourAndAFailedProcessorChangesNothing)
{
    PreparedBlocks blocks;
    // The width of 6 is not a multiple of four. The refusal comes before the processor is called,
    // which the indexes count of 0 below confirms.
    CTexture narrow = DirectTexture(6, 8, {{1, 2, 3}});
    narrow.SetColorProcessor(&blocks);
    EXPECT_FALSE(narrow.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(blocks.indexes, 0u);
    EXPECT_EQ(narrow.GetType(), CTexture::TYPE_DIRECT);

    // This time the sides are valid and the processor itself reports failure. The direct and alpha
    // images may be released only after it succeeds, so they must still be there.
    blocks.succeed = false;
    CTexture texture = DirectTexture(4, 4, {{1, 2, 3}});
    texture.SetColorProcessor(&blocks);
    EXPECT_FALSE(texture.Convert(CTexture::TYPE_TEX4X4));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_DIRECT);
    EXPECT_EQ(DirectTexels(texture.GetDirectColorImage())[0], (Rgb{1, 2, 3}));
    EXPECT_TRUE(texture.GetAlphaImage().IsAvailable());
}

// An 8 x 4 texture of two blocks, filled as the block compression would.
CTexture TwoBlockTex4x4(unsigned char secondMode)
{
    CTexture texture;
    texture.GetColorIndexImage().Create(8, 4);
    // The first row of block 0 uses the indexes 0 to 3, so each of its four colours is decoded
    // once. Block 1 starts at x = 4 with the indexes 3 and 2.
    for (unsigned short x = 0; x < 4; ++x)
        texture.GetColorIndexImage().SetValue(static_cast<unsigned char>(x), x, 0);
    texture.GetColorIndexImage().SetValue(3, 4, 0);
    texture.GetColorIndexImage().SetValue(2, 5, 0);
    texture.GetColorPalette() =
        Palette({{248, 0, 0}, {0, 0, 248}, {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {0, 0, 0}});
    // Both blocks start with mode 3. The second one is then overwritten, so that a test can choose
    // its mode.
    texture.GetColorPaletteAttribute().Create(2, 3);
    texture.GetColorPaletteAttribute()[1] = secondMode;
    texture.GetColorPaletteAddress().Create(4, 2, 0);
    // An address counts pairs of colours: the 1 makes block 1 start at palette entry 2, which is
    // {10, 20, 30}.
    texture.GetColorPaletteAddress().SetValue(1, 1);
    texture.SetType(CTexture::TYPE_TEX4X4);
    return texture;
}

TEST(TextureTex4x4Test, BackToDirectColourDecodesEveryBlock)
{
    CTexture texture = TwoBlockTex4x4(0);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_DIRECT));
    const std::vector<Rgb> texels = DirectTexels(texture.GetDirectColorImage());
    // In mode 3 the colours for indexes 2 and 3 are mixed 5 to 3 and 3 to 5 from the first two:
    // 248 * 5 / 8 = 155 and 248 * 3 / 8 = 93. Block 1 is in mode 0, which has no fourth colour, so
    // index 3 at texel 4 gives black, while index 2 reads entry 2 + 2 = 4, {70, 80, 90}.
    EXPECT_EQ(std::vector<Rgb>(texels.begin(), texels.begin() + 6),
              (std::vector<Rgb>{
                  {248, 0, 0}, {0, 0, 248}, {155, 0, 93}, {93, 0, 155}, {0, 0, 0}, {70, 80, 90}}));
    EXPECT_EQ(texels[8], (Rgb{248, 0, 0}));    // index 0 of the first block, row 1
    EXPECT_EQ(texels[12], (Rgb{10, 20, 30}));  // index 0 of the second block
    // The decoded picture is opaque throughout, including texel 4, whose index has no colour in
    // mode 0.
    EXPECT_EQ(Plane(texture.GetAlphaImage().GetAlphaChannel()),
              std::vector<unsigned char>(32, 255));
    EXPECT_FALSE(texture.GetColorPaletteAttribute().IsAvailable());
    EXPECT_FALSE(texture.GetColorPaletteAddress().IsAvailable());
    EXPECT_FALSE(texture.GetColorPalette().IsAvailable());
}

TEST(TextureTex4x4Test, AllTransparentBlocksDecodeToBlackWithoutAnyPaletteColour)
{
    CTexture texture;
    texture.GetColorIndexImage().Create(4, 4);
    // Each texel gets index 3, which has no colour in mode 1. The palette can therefore have zero
    // entries, and decoding must not fail for lack of them.
    texture.GetColorIndexImage().GetColorIndexData().Create(16, 3);
    texture.GetColorPalette().Create(0, 0, 0, 0);
    texture.GetColorPaletteAttribute().Create(1, 1);
    texture.GetColorPaletteAddress().Create(4, 1, 0);
    texture.SetType(CTexture::TYPE_TEX4X4);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_DIRECT));
    EXPECT_EQ(DirectTexels(texture.GetDirectColorImage()), std::vector<Rgb>(16, Rgb{0, 0, 0}));
}

TEST(TextureTex4x4Test, AnUnknownModeFailsTheDecoding)
{
    // Block 0 is valid and only block 1 has the unknown mode 4. One bad block fails the whole
    // conversion, and the texture keeps its type and palette.
    CTexture texture = TwoBlockTex4x4(4);
    EXPECT_FALSE(texture.Convert(CTexture::TYPE_DIRECT));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_TEX4X4);
    EXPECT_TRUE(texture.GetColorPalette().IsAvailable());
}

TEST(TextureTex4x4Test, ToAPaletteTypeThroughDirectColour)
{
    // Mode 2 gives block 1 four stored colours. The route runs through a direct image, and neither
    // that image nor the block attributes may remain afterwards.
    CTexture texture = TwoBlockTex4x4(2);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE256));
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_PALETTE256);
    EXPECT_FALSE(texture.GetColorPaletteAttribute().IsAvailable());
    EXPECT_FALSE(texture.GetDirectColorImage().IsAvailable());
}

class BlockDecoder : public CTexture {
public:
    using CTexture::GetTex4x4Palette;
};

TEST(TextureTex4x4Test, BlockPaletteDecoding)
{
    struct Case {
        unsigned char mode;
        unsigned short address;
        bool ok;
        std::vector<Rgb> expected;
    };
    // The output palette starts with this colour, and no case decodes to it. An entry that still
    // shows it was not written.
    const Rgb filler{1, 1, 1};
    // Mode 0 stores three colours and mode 1 two and their average, 248 / 2 = 124; both leave the
    // fourth entry unwritten. Mode 2 stores four, and mode 3 mixes two of its four. Mode 4 is
    // refused with the output untouched. In the last case address 2 starts at entry 4 of six, so
    // two colours are missing and come out black.
    const Case cases[] = {
        {0, 0, true, {{248, 0, 0}, {0, 0, 248}, {8, 16, 24}, filler}},
        {1, 0, true, {{248, 0, 0}, {0, 0, 248}, {124, 0, 124}, filler}},
        {2, 1, true, {{8, 16, 24}, {32, 40, 48}, {56, 64, 72}, {80, 88, 96}}},
        {3, 0, true, {{248, 0, 0}, {0, 0, 248}, {155, 0, 93}, {93, 0, 155}}},
        {4, 0, false, {filler, filler, filler, filler}},
        {2, 2, true, {{56, 64, 72}, {80, 88, 96}, {0, 0, 0}, {0, 0, 0}}},
    };
    const CColorPalette palette =
        Palette({{248, 0, 0}, {0, 0, 248}, {8, 16, 24}, {32, 40, 48}, {56, 64, 72}, {80, 88, 96}});
    BlockDecoder decoder;
    for (const Case& c : cases) {
        // The mode is cast to int because an unsigned char would be printed as a character.
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " address " << c.address);
        CColorPalette out;
        out.Create(4, filler.r, filler.g, filler.b);
        EXPECT_EQ(decoder.GetTex4x4Palette(&out, &palette, c.mode, c.address), c.ok);
        EXPECT_EQ(Colours(out), c.expected);
    }
}

// Chooses the last entry for every colour.
class LastEntry : public CDefaultColorProcessor {
public:
    int FindNearColor(const CColorPalette* palette, unsigned char, unsigned char, unsigned char,
                      short) override
    {
        // A result of 0 stands for the last entry, so this class cannot be told to answer index 0.
        // The count is cast before the subtraction, so an empty palette gives -1 and not a huge
        // unsigned number.
        return result != 0 ? result : static_cast<int>(palette->GetNumber()) - 1;
    }
    int result = 0;
};

TEST(TextureProcessorTest, AProcessorOverridingFindNearColorChoosesTheIndexes)
{
    LastEntry last;
    CTexture texture = DirectTexture(3, 1, {{8, 8, 8}, {0, 0, 0}, {255, 0, 0}});
    texture.SetColorProcessor(&last);
    ASSERT_TRUE(texture.Convert(CTexture::TYPE_PALETTE16));
    EXPECT_EQ(Indexes(texture), (std::vector<unsigned char>{2, 2, 2}));

    // A negative index means that no entry was found. Convert must pass this on as a failure and
    // leave the texture direct.
    last.result = -1;
    CTexture failing = DirectTexture(1, 1, {{8, 8, 8}});
    failing.SetColorProcessor(&last);
    EXPECT_FALSE(failing.Convert(CTexture::TYPE_PALETTE16));
    EXPECT_EQ(failing.GetType(), CTexture::TYPE_DIRECT);
}

TEST(TextureProcessorTest, TheDefaultProcessorIsRestoredByNullAndByClear)
{
    LastEntry mine;
    CTexture texture;
    EXPECT_EQ(texture.GetColorProcessor(), GetDefaultColorProcessor());
    texture.SetColorProcessor(&mine);
    // The copy takes over the pointer and not a processor of its own, so both textures depend on
    // the lifetime of mine.
    const CTexture copy(texture);
    EXPECT_EQ(copy.GetColorProcessor(), &mine);
    texture.SetColorProcessor(nullptr);
    EXPECT_EQ(texture.GetColorProcessor(), GetDefaultColorProcessor());
    texture.SetColorProcessor(&mine);
    // Clear resets the processor along with the type, so a caller who reuses the texture has to
    // set its own again.
    texture.Clear();
    EXPECT_EQ(texture.GetColorProcessor(), GetDefaultColorProcessor());
    EXPECT_EQ(texture.GetType(), CTexture::TYPE_NONE);
}

TEST(TextureProcessorTest, CopiesOfATextureAreDeep)
{
    CTexture texture = DirectTexture(2, 1, {{1, 1, 1}, {2, 2, 2}});
    CTexture copy;
    copy = texture;
    // The source is changed after the assignment. If the two shared their channels, the copy would
    // show {9, 9, 9} at its first texel.
    texture.GetDirectColorImage().SetValue(9, 9, 9, 0, 0);
    EXPECT_EQ(DirectTexels(copy.GetDirectColorImage())[0], (Rgb{1, 1, 1}));
    EXPECT_EQ(copy.GetType(), CTexture::TYPE_DIRECT);
}

// A caller can leave a texture's containers disagreeing through public calls;
// every call that reads them refuses instead of reading past a container.
TEST(TextureContainersTest, CallsRefuseContainersThatDisagreeWithThePicture)
{
    // The texture is first converted to from, then damage breaks it, and call must return false.
    // The text in what names the case when a check fails.
    struct Case {
        const char* what;
        CTexture::tType from;
        std::function<void(CTexture&)> damage;
        std::function<bool(CTexture&)> call;
    };
    auto convert = [](CTexture::tType type) {
        // The type is captured by value because the returned function runs after this parameter is
        // gone.
        return [type](CTexture& t) { return t.Convert(type); };
    };
    auto write = [](CTexture& t) {
        CXtf xtf;
        unsigned int texel = 0, palette = 0, index = 0;
        // A refusal while the sizes are computed counts just as much as one from Write itself.
        if (!xtf.GetDataByteSize(&texel, &palette, &index, &t, false)) return false;
        std::vector<unsigned char> blocks(texel + palette + index + 3);
        // The three parts lie one behind the other in a single buffer, so each pointer is the
        // previous one plus the size of the part before it.
        CXtf::tMemory memory{
            blocks.data(), texel, blocks.data() + texel, palette, blocks.data() + texel + palette,
            index};
        return xtf.Write(&memory, &t, false);
    };
    // The pictures are 4 x 4, so aligning to 8 really has to enlarge them and read the old planes.
    auto align = [](CTexture& t) { return t.AlignmentImageSize(8, 8); };
    const Case cases[] = {
        {"a colour channel shorter than the picture", CTexture::TYPE_DIRECT,
         [](CTexture& t) { t.GetDirectColorImage().GetGreenChannel().ChangeNumber(15); },
         convert(CTexture::TYPE_PALETTE4)},
        {"a direct picture relabelled as palette256", CTexture::TYPE_DIRECT,
         [](CTexture& t) { t.SetType(CTexture::TYPE_PALETTE256); }, convert(CTexture::TYPE_TEX4X4)},
        {"a relabelled picture whose palette must shrink", CTexture::TYPE_DIRECT,
         [](CTexture& t) {
             // The label promises indexes that do not exist. Twenty entries are too many for
             // PALETTE4, so this takes the route through direct colour, where the missing indexes
             // must be noticed.
             t.SetType(CTexture::TYPE_PALETTE256);
             t.GetColorPalette().Create(20, 0, 0, 0);
         },
         convert(CTexture::TYPE_PALETTE4)},
        {"an alpha plane shorter than its image", CTexture::TYPE_DIRECT,
         [](CTexture& t) { t.GetAlphaImage().GetAlphaChannel().ChangeNumber(3); },
         convert(CTexture::TYPE_TEX4X4)},
        {"a palette channel shorter than the others", CTexture::TYPE_PALETTE16,
         [](CTexture& t) { t.GetColorPalette().GetBlueChannel().ChangeNumber(1); },
         convert(CTexture::TYPE_DIRECT)},
        {"an index plane shorter than its image", CTexture::TYPE_TEX4X4,
         [](CTexture& t) { t.GetColorIndexImage().GetColorIndexData().ChangeNumber(2); },
         convert(CTexture::TYPE_DIRECT)},
        {"written: a relabelled direct picture", CTexture::TYPE_DIRECT,
         [](CTexture& t) { t.SetType(CTexture::TYPE_PALETTE16); }, write},
        {"written: a direct channel shorter than the picture", CTexture::TYPE_DIRECT,
         [](CTexture& t) { t.GetDirectColorImage().GetRedChannel().ChangeNumber(1); }, write},
        {"enlarged: an index plane shorter than its image", CTexture::TYPE_PALETTE16,
         [](CTexture& t) { t.GetColorIndexImage().GetColorIndexData().ChangeNumber(2); }, align},
    };
    std::vector<Rgb> texels(16);
    // Red runs from 0 to 240 in steps of 16, so the sixteen colours stay distinct at five bits.
    // The palette then has many entries, and cutting one channel to a single value really makes it
    // shorter than the others.
    for (unsigned char i = 0; i < 16; ++i) texels[i] = {static_cast<unsigned char>(i * 16), i, 0};
    for (const Case& c : cases) {
        // Each case gets a fresh texture, so the damage from one cannot make the next one fail.
        CTexture texture = DirectTexture(4, 4, texels);
        ASSERT_TRUE(texture.Convert(c.from)) << c.what;
        c.damage(texture);
        EXPECT_FALSE(c.call(texture)) << c.what;
    }
}

}  // namespace
