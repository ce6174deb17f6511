// The quality colour processor through the public interface: the exact
// quality is the default processor's conversion, the high quality's palette
// types keep what fits and never lose transparency, dithering brings areas
// closer to the original, and the result does not depend on threads.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

using Factor = CDefaultColorProcessor::tConvertFactor;
using Quality = QualitySettings::Quality;
using Rgba = std::array<unsigned char, 4>;
using Painter = std::function<Rgba(unsigned x, unsigned y)>;

// Listed in order of palette size, 4 to 256 colours, the same order as the sizes in PaletteSize.
constexpr CTexture::tType kPaletteTypes[] = {CTexture::TYPE_PALETTE4, CTexture::TYPE_A5I3,
                                             CTexture::TYPE_PALETTE16, CTexture::TYPE_A3I5,
                                             CTexture::TYPE_PALETTE256};

unsigned PaletteSize(CTexture::tType type)
{
    // Indexed by the type's own enum value, with no range check, so the function may be called
    // only with the types in kPaletteTypes.
    static const unsigned kSizes[] = {4, 8, 16, 32, 256};
    return kSizes[type];
}

// The value the hardware shows for an 8-bit channel value.
unsigned char Shown(unsigned char v)
{
    // Keeps the top five bits, then refills the low three from the top of those five, so 0 stays 0
    // and 255 stays 255. For example 100 gives c = 12 and 96 | 3 = 99.
    const unsigned c = v >> 3;
    return static_cast<unsigned char>(c << 3 | c >> 2);
}

// Calls paint once per texel, row by row, and splits its result: the first three values go to the
// colour image, the fourth to the alpha image. The texture is marked direct colour, the state
// every conversion here starts from.
CTexture Painted(unsigned w, unsigned h, const Painter& paint)
{
    CTexture texture;
    texture.GetDirectColorImage().Create(w, h, 0, 0, 0);
    texture.GetAlphaImage().Create(w, h, 255);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            const Rgba c = paint(x, y);
            texture.GetDirectColorImage().SetValue(c[0], c[1], c[2], x, y);
            texture.GetAlphaImage().SetValue(c[3], x, y);
        }
    texture.SetType(CTexture::TYPE_DIRECT);
    return texture;
}

// A picture of smooth colour, a flat area and alpha from 0 to 255, with the
// key colour (255, 0, 255) in a corner.
Rgba Mixed(unsigned x, unsigned y)
{
    // Both the key colour and alpha 0, so these texels are transparent under the alpha setting as
    // well as under the key setting. No other texel has this colour, since x * 9 is never 255.
    if (x < 4 && y < 4) return {255, 0, 255, 0};
    // This colour is also entry 3 of FixedPalette.
    if (x > 24) return {40, 90, 200, 255};
    // In the 32 x 16 pictures x is at most 24 here, so no channel wraps. Alpha crosses the
    // threshold of 128 inside this area: x = 15 gives 127 at y = 7 and 128 at y = 8.
    return {static_cast<unsigned char>(x * 9), static_cast<unsigned char>(y * 7 + x),
            static_cast<unsigned char>(255 - y * 5), static_cast<unsigned char>(x * 8 + y)};
}

// Lends the processor to the texture for one conversion. It is detached again whether or not the
// conversion succeeds, because Converted returns the texture after its local processor is gone.
bool ConvertWith(CTexture& texture, CColorProcessor& processor, CTexture::tType type)
{
    texture.SetColorProcessor(&processor);
    const bool ok = texture.Convert(type);
    texture.SetColorProcessor(nullptr);
    return ok;
}

// Works on a copy, so one picture can serve many conversions. A failed conversion is reported but
// does not stop the test, and the texture is still returned.
CTexture Converted(const CTexture& picture, CTexture::tType type, QualitySettings settings)
{
    CTexture texture = picture;
    CQualityColorProcessor processor(settings);
    EXPECT_TRUE(ConvertWith(texture, processor, type));
    return texture;
}

// The three data blocks of a written texture. The defaulted comparison covers sizes and bytes,
// including the spare byte that Written adds to each block.
struct Blocks {
    std::vector<unsigned char> texel, palette, index;
    bool operator==(const Blocks&) const = default;
};

// Asks the writer for the block sizes first, then allocates and writes. The texture is taken by
// value, so the writer works on a copy and the caller's texture stays as it was.
Blocks Written(CTexture texture)
{
    CXtf writer;
    unsigned texel, palette, index;
    EXPECT_TRUE(writer.GetDataByteSize(&texel, &palette, &index, &texture, false));
    // One spare byte each, so that data() is a real pointer even for a block of size 0. The
    // parentheses matter: they ask for that many zero bytes, where braces would make a vector of
    // one element.
    Blocks b{std::vector<unsigned char>(texel + 1), std::vector<unsigned char>(palette + 1),
             std::vector<unsigned char>(index + 1)};
    // The sizes handed over are the true ones, without the spare byte.
    CXtf::tMemory memory{b.texel.data(), texel, b.palette.data(), palette, b.index.data(), index};
    EXPECT_TRUE(writer.Write(&memory, &texture, false));
    return b;
}

// The picture as the hardware shows the converted texture's blocks.
std::vector<Rgba> ShownTexels(const CTexture& texture, bool transparency)
{
    Blocks blocks = Written(texture);
    // Takes the spare byte of Written off again, so the decoder sees exactly the sizes the writer
    // reported.
    const CXtf::tMemory memory{blocks.texel.data(),   unsigned(blocks.texel.size() - 1),
                               blocks.palette.data(), unsigned(blocks.palette.size() - 1),
                               blocks.index.data(),   unsigned(blocks.index.size() - 1)};
    const CXtfDecoder::tFormat format{texture.GetType(), texture.GetWidth(), texture.GetHeight(),
                                      transparency};
    CTexture shown;
    EXPECT_TRUE(CXtfDecoder().Read(&shown, &memory, &format));
    std::vector<Rgba> texels;
    // The texels come out in the image's own order, row by row, so callers find texel (x, y) at y
    // * width + x.
    for (unsigned i = 0; i < shown.GetDirectColorImage().GetNumber(); ++i) {
        texels.push_back({shown.GetDirectColorImage().GetRedChannel()[i],
                          shown.GetDirectColorImage().GetGreenChannel()[i],
                          shown.GetDirectColorImage().GetBlueChannel()[i],
                          shown.GetAlphaImage().GetAlphaChannel()[i]});
    }
    return texels;
}

std::vector<unsigned char> Indexes(const CTexture& texture)
{
    const CData& data = texture.GetColorIndexImage().GetColorIndexData();
    // Two pointers in braces pick the iterator range constructor, because a pointer cannot become
    // an unsigned char. The result is a copy and outlives the texture, which callers rely on when
    // they pass a temporary.
    return {data.GetpData(), data.GetpData() + data.GetByteSize()};
}

// Four settings: no transparency, transparency from the alpha image, from a key colour, and with a
// fixed palette. The last one keeps the pointer it is given, so the palette must outlive the
// returned settings. With null it is a setting without a fixed palette.
std::vector<Factor> TransparencySettings(const CColorPalette* fixed)
{
    Factor none{}, alpha{}, key{}, fixedKey{};
    alpha.bTransparency = alpha.bUseAlphaImage = true;
    // A colour unlike the key (255, 0, 255), so a test of palette entry 0 can tell which setting
    // it came from.
    alpha.transparentColor = {10, 20, 30};
    key.bTransparency = true;
    key.transparentColor = {255, 0, 255};
    fixedKey.bTransparency = true;
    fixedKey.pFixedPalette = fixed;
    return {none, alpha, key, fixedKey};
}

CColorPalette FixedPalette()
{
    CColorPalette fixed;
    // Entry 0 keeps the key colour given here; the calls below set only entries 1 to 4.
    fixed.Create(5, 255, 0, 255);
    fixed.SetValue(0, 0, 0, 1);
    fixed.SetValue(250, 250, 250, 2);
    fixed.SetValue(40, 90, 200, 3);
    fixed.SetValue(128, 64, 32, 4);
    return fixed;
}

TEST(QualityProcessor, ExactQualityIsTheDefaultConversionByteForByte)
{
    const CColorPalette fixed = FixedPalette();
    const CTexture picture = Painted(32, 16, Mixed);
    for (const Factor& factor : TransparencySettings(&fixed)) {
        for (CTexture::tType type : kPaletteTypes) {
            CTexture exact = picture;
            CDefaultColorProcessor reference;
            // The default processor takes a bare conversion factor here, while the quality
            // processor takes it wrapped in QualitySettings.
            reference.SetConvertFactor(&factor);
            ASSERT_TRUE(ConvertWith(exact, reference, type));
            const CTexture quality = Converted(picture, type, {Quality::kExact, 0.0f, factor});
            EXPECT_EQ(Written(quality), Written(exact)) << type;
        }
    }
}

// Colours on the grid the hardware shows, so that keeping them all is
// lossless; alpha values the type's alpha bits hold exactly.
Rgba GridColour(unsigned i, unsigned char alpha)
{
    // Each channel passes through Shown, so showing it again changes nothing. For example i = 1
    // gives (8, 57, 231): 56 becomes 57 on the grid, while 8 and 231 are on it already.
    return {Shown(static_cast<unsigned char>(i * 8 % 256)),
            Shown(static_cast<unsigned char>(i * 56 % 256)),
            Shown(static_cast<unsigned char>(255 - i * 24 % 256)), alpha};
}

TEST(QualityProcessor, PicturesOfNoMoreColoursThanThePaletteHoldsAreLossless)
{
    for (CTexture::tType type : kPaletteTypes) {
        for (bool transparency : {false, true}) {
            // Transparency takes entry 0 for itself, which leaves one colour fewer for the opaque
            // texels.
            const unsigned colours = PaletteSize(type) - (transparency ? 1 : 0);
            // Each colour twice, and with transparency a transparent texel
            // after each pair.
            const Painter paint = [&](unsigned x, unsigned y) {
                const unsigned n = y * 32 + x;
                if (transparency && n % 3 == 2) return Rgba{1, 2, 3, 0};
                // Without transparency texels 2n and 2n + 1 share a colour. With it the group is
                // three texels: 6 and 7 get colour 2, and 8 is transparent.
                return GridColour(n / (transparency ? 3 : 2) % colours, 255);
            };
            QualitySettings settings;
            settings.conversion.bTransparency = settings.conversion.bUseAlphaImage = transparency;
            // The 768 texels make 384 pairs or 256 groups of three, enough for the colour index to
            // run through its whole range even at 256 entries.
            const CTexture picture = Painted(32, 24, paint);
            const std::vector<Rgba> shown =
                ShownTexels(Converted(picture, type, settings), transparency);
            for (unsigned y = 0; y < 24; ++y)
                for (unsigned x = 0; x < 32; ++x) {
                    const Rgba want = paint(x, y);
                    const Rgba got = shown[y * 32 + x];
                    // The hidden colour (1, 2, 3) is off the grid and not expected back, so only
                    // the alpha of a transparent texel is compared.
                    if (want[3] == 0) {
                        EXPECT_EQ(got[3], 0) << type;
                    } else {
                        EXPECT_EQ(got, want) << "type " << type << " at " << x << "," << y;
                    }
                }
        }
    }
}

TEST(QualityProcessor, TransparencyIsTheExactConversions)
{
    const CColorPalette fixed = FixedPalette();
    const CTexture picture = Painted(32, 16, Mixed);
    for (const Factor& factor : TransparencySettings(&fixed)) {
        if (!factor.bTransparency) continue;
        for (CTexture::tType type : kPaletteTypes) {
            for (float dither : {0.0f, 1.0f}) {
                const CTexture high = Converted(picture, type, {Quality::kHigh, dither, factor});
                const std::vector<unsigned char> indexes = Indexes(high);
                unsigned char key[3];
                high.GetColorPalette().GetValue(&key[0], &key[1], &key[2], 0);
                // A fixed palette brings its own entry 0, which must come through unchanged.
                // Otherwise entry 0 must be the setting's transparent colour, even where the alpha
                // image decides what is transparent.
                const tORBRGB want =
                    factor.pFixedPalette ? tORBRGB{255, 0, 255} : factor.transparentColor;
                EXPECT_EQ(std::vector(key, key + 3),
                          std::vector({want.red, want.green, want.blue}));
                for (unsigned i = 0; i < indexes.size(); ++i) {
                    // The picture is 32 texels wide, so the index gives back x and y, and the
                    // source texel is computed anew.
                    const Rgba texel = Mixed(i % 32, i / 32);
                    const bool transparent =
                        factor.bUseAlphaImage ? texel[3] < 128
                                              : texel[0] == 255 && texel[1] == 0 && texel[2] == 255;
                    // Without a fixed palette entry 0 is the key's alone.
                    if (transparent || factor.pFixedPalette == nullptr) {
                        // With a fixed palette only the transparent texels are checked: they must
                        // have index 0, but an opaque texel may have it too. Without one the check
                        // goes both ways.
                        EXPECT_EQ(indexes[i] == 0, transparent) << type << " texel " << i;
                    }
                }
            }
        }
    }
}

// The mean squared difference between the means of the 4 x 4 areas of the
// picture and of what is shown.
double AreaMeanError(const CTexture& picture, const std::vector<Rgba>& shown)
{
    const unsigned w = picture.GetWidth(), h = picture.GetHeight();
    double error = 0;
    // Areas that would run over the right or lower edge are left out.
    for (unsigned by = 0; by + 4 <= h; by += 4)
        for (unsigned bx = 0; bx + 4 <= w; bx += 4)
            for (unsigned c = 0; c < 3; ++c) {
                double want = 0, got = 0;
                for (unsigned y = by; y < by + 4; ++y)
                    for (unsigned x = bx; x < bx + 4; ++x) {
                        unsigned char v[3];
                        picture.GetDirectColorImage().GetValue(&v[0], &v[1], &v[2], x, y);
                        want += v[c];
                        got += shown[y * w + x][c];
                    }
                // want and got are sums over 16 texels, so the squared difference is divided by 16
                // * 16. Sums that differ by 32 mean averages that differ by 2, and 1024 / 256 = 4.
                error += (want - got) * (want - got) / 256;
            }
    // Averages over the areas and the three channels. The picture must be at least 4 x 4, or the
    // divisor is 0.
    return error / (w / 4 * (h / 4) * 3);
}

TEST(QualityProcessor, DitheringBringsTheAreasOfAGradientCloser)
{
    // No channel wraps over 128 x 32 texels: red ends at 254, green at 158 and blue at 73. A wrap
    // would put a hard edge into the gradient.
    const CTexture gradient = Painted(128, 32, [](unsigned x, unsigned y) {
        return Rgba{static_cast<unsigned char>(x * 2), static_cast<unsigned char>(x + y),
                    static_cast<unsigned char>(200 - x), 255};
    });
    for (CTexture::tType type : {CTexture::TYPE_PALETTE4, CTexture::TYPE_PALETTE16}) {
        for (Quality quality : {Quality::kExact, Quality::kHigh}) {
            const std::vector<Rgba> plain =
                ShownTexels(Converted(gradient, type, {quality, 0.0f, {}}), false);
            const std::vector<Rgba> half =
                ShownTexels(Converted(gradient, type, {quality, 0.5f, {}}), false);
            const std::vector<Rgba> full =
                ShownTexels(Converted(gradient, type, {quality, 1.0f, {}}), false);
            // Both strengths are compared with the plain result, not with each other, so the test
            // does not demand that full dithering beats half.
            EXPECT_LT(AreaMeanError(gradient, half), AreaMeanError(gradient, plain)) << type;
            EXPECT_LT(AreaMeanError(gradient, full), AreaMeanError(gradient, plain)) << type;
        }
    }
}

TEST(QualityProcessor, DitheringLeavesFlatPicturesAndTransparentTexelsAlone)
{
    // Flat: one colour off the grid, which the palette cannot show exactly.
    const CTexture flat = Painted(16, 16, [](unsigned, unsigned) {
        // Shown turns these values into 99, 0 and 255, so none of them is on the grid. Each texel
        // therefore leaves an error that dithering could spread, and the indexes must still equal
        // the undithered ones.
        return Rgba{100, 3, 250, 255};
    });
    // Transparent texels in a gradient: their indexes stay 0 and their
    // neighbours are the same with or without error from them.
    const CTexture holes = Painted(32, 32, [](unsigned x, unsigned y) {
        // Transparent 4 x 4 squares along every third diagonal, so that opaque squares border on
        // transparent ones throughout the picture.
        if ((x / 4 + y / 4) % 3 == 0) return Rgba{0, 0, 0, 0};
        return Rgba{static_cast<unsigned char>(x * 8), static_cast<unsigned char>(y * 8), 90, 255};
    });
    Factor alpha{};
    alpha.bTransparency = alpha.bUseAlphaImage = true;
    for (CTexture::tType type : kPaletteTypes) {
        EXPECT_EQ(Indexes(Converted(flat, type, {Quality::kHigh, 1.0f, {}})),
                  Indexes(Converted(flat, type, {Quality::kHigh, 0.0f, {}})))
            << type;
        const std::vector<unsigned char> dithered =
            Indexes(Converted(holes, type, {Quality::kHigh, 1.0f, alpha}));
        for (unsigned i = 0; i < dithered.size(); ++i) {
            // The same rule as in the painter, with x = i % 32 and y = i / 32.
            const bool transparent = (i % 32 / 4 + i / 32 / 4) % 3 == 0;
            EXPECT_EQ(dithered[i] == 0, transparent) << type << " texel " << i;
        }
    }
}

TEST(QualityProcessor, AnAlphaTypePictureThatShowsNothingKeepsAPaletteEntry)
{
    const CTexture clear = Painted(8, 8, [](unsigned, unsigned) { return Rgba{10, 20, 30, 0}; });
    for (const CTexture::tType type : {CTexture::TYPE_A3I5, CTexture::TYPE_A5I3}) {
        // The conversion settings ask for no transparency, so the alpha of 0 has to come through
        // the texels' own alpha bits. No colour is visible, yet the palette must have one entry
        // and not none.
        const CTexture texture = Converted(clear, type, {Quality::kHigh, 1.0f, {}});
        EXPECT_EQ(texture.GetColorPalette().GetNumber(), 1u);
        for (const Rgba& t : ShownTexels(texture, false)) EXPECT_EQ(t[3], 0);
    }
}

TEST(QualityProcessor, AlphaBitsTakeTheNearestShownLevelAndDitherToo)
{
    // Alpha 31 is shown best as level 1 of three bits (36), not as 0.
    const CTexture faint = Painted(16, 8, [](unsigned, unsigned) { return Rgba{9, 9, 9, 31}; });
    const std::vector<Rgba> shown =
        ShownTexels(Converted(faint, CTexture::TYPE_A3I5, {Quality::kHigh, 0.0f, {}}), false);
    // Level 1 is 5 away from 31 and level 0 is 31 away. Merely dropping the low five bits of 31
    // would give level 0.
    for (const Rgba& t : shown) EXPECT_EQ(t[3], 36);
    // A ramp of alpha between two levels: dithering mixes them so that areas
    // keep the ramp's mean.
    const CTexture ramp = Painted(64, 16, [](unsigned x, unsigned) {
        // Alpha runs from 110 to 141, between three and four sevenths of 255 (about 109 and 146).
        // The colour is constant, so only alpha has anything to dither.
        return Rgba{200, 100, 50, static_cast<unsigned char>(110 + x / 2)};
    });
    // Measures only the top four rows, as 16 areas of 4 x 4. The squared sums are not scaled to
    // means, since the two results are only compared with each other.
    const auto areaAlphaError = [&](float dither) {
        const std::vector<Rgba> s =
            ShownTexels(Converted(ramp, CTexture::TYPE_A3I5, {Quality::kHigh, dither, {}}), false);
        double error = 0;
        for (unsigned bx = 0; bx < 64; bx += 4) {
            double want = 0, got = 0;
            for (unsigned y = 0; y < 4; ++y)
                for (unsigned x = bx; x < bx + 4; ++x) {
                    want += 110 + x / 2;
                    got += s[y * 64 + x][3];
                }
            error += (want - got) * (want - got);
        }
        return error;
    };
    // Being merely closer is not enough: the dithered error must be below a quarter of the plain
    // one.
    EXPECT_LT(areaAlphaError(1.0f), areaAlphaError(0.0f) / 4);
}

TEST(QualityProcessor, HighQualityUsesEveryEntryWhereColoursAreMany)
{
    // Red and green alone take 32 x 32 = 1024 different pairs on the five-bit grid, far more than
    // the largest palette holds, so no type has a reason to leave an entry empty.
    const CTexture picture = Painted(64, 64, [](unsigned x, unsigned y) {
        return Rgba{static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 4),
                    static_cast<unsigned char>((x * y) % 256), 255};
    });
    for (CTexture::tType type : kPaletteTypes) {
        const CTexture high = Converted(picture, type, {Quality::kHigh, 0.0f, {}});
        EXPECT_EQ(high.GetColorPalette().GetNumber(), PaletteSize(type)) << type;
    }
}

// Large enough for the histogram's cells and the texels' bands to be split
// between threads.
TEST(QualityProcessor, SameBytesOnOneAndManyThreads)
{
    // The values wrap on purpose of the casts, giving many colours, and alpha varies too, which
    // matters for the types with alpha bits.
    const CTexture picture = Painted(256, 192, [](unsigned x, unsigned y) {
        return Rgba{static_cast<unsigned char>(x * 5 + y), static_cast<unsigned char>(y * 3),
                    static_cast<unsigned char>((x ^ y) * 4), static_cast<unsigned char>(x + y * 2)};
    });
    for (CTexture::tType type : kPaletteTypes) {
        for (float dither : {0.0f, 0.75f}) {
            std::vector<Blocks> results;
            for (const char* threads : {"1", "7"}) {
                // The variable must be set before the conversion runs. It is removed after each
                // run, so the thread count does not carry over into later tests.
                setenv(kThreadsVariable, threads, 1);
                results.push_back(Written(Converted(picture, type, {Quality::kHigh, dither, {}})));
                unsetenv(kThreadsVariable);
            }
            EXPECT_EQ(results[0], results[1]) << type;
        }
    }
}

TEST(QualityProcessor, DitherOutsideZeroToOneFailsAndChangesNothing)
{
    const CTexture picture = Painted(8, 8, Mixed);
    // NaN needs its own case because every ordered comparison with it is false: a check for below
    // 0 or above 1 would let it through.
    for (float dither : {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN()}) {
        for (Quality quality : {Quality::kExact, Quality::kHigh}) {
            CTexture texture = picture;
            // The constructor accepts the value; the failure shows only when the texture is
            // converted, at exact quality as well as at high.
            CQualityColorProcessor processor({quality, dither, {}});
            EXPECT_FALSE(ConvertWith(texture, processor, CTexture::TYPE_PALETTE16));
            EXPECT_EQ(texture.GetType(), CTexture::TYPE_DIRECT);
        }
    }
}

TEST(QualityProcessor, SettingsGoInTypedOrThroughTheUntypedSlot)
{
    // Quality and dither both differ from the defaults checked below, so the later values can only
    // come from SetConvertFactor.
    QualitySettings settings{Quality::kExact, 0.25f, {}};
    settings.conversion.bSharePalette = true;
    CQualityColorProcessor processor;
    EXPECT_EQ(processor.GetSettings().quality, Quality::kHigh);
    EXPECT_EQ(processor.GetSettings().dither, 0.0f);
    // The slot is untyped, so the compiler cannot check the argument. This processor must be given
    // a QualitySettings, not the bare factor that CDefaultColorProcessor takes.
    processor.SetConvertFactor(&settings);
    EXPECT_EQ(processor.GetSettings().dither, 0.25f);
    EXPECT_TRUE(processor.GetSettings().conversion.bSharePalette);
}

// At exact quality the 4x4-texel type is the exact conversion byte for byte;
// at high quality (the refining encoder, tested in tex4x4_quality_test) the
// same texels are transparent.
TEST(QualityProcessor, Tex4x4ExactIsTheExactConversionAndHighKeepsItsTransparency)
{
    const CTexture picture = Painted(16, 16, Mixed);
    // With null the fourth setting has no fixed palette, so no palette has to be kept alive here.
    for (const Factor& factor : TransparencySettings(nullptr)) {
        CTexture exact = picture;
        CDefaultColorProcessor reference;
        reference.SetConvertFactor(&factor);
        ASSERT_TRUE(ConvertWith(exact, reference, CTexture::TYPE_TEX4X4));
        EXPECT_EQ(Written(Converted(picture, CTexture::TYPE_TEX4X4, {Quality::kExact, 0, factor})),
                  Written(exact));
        const std::vector<Rgba> shownExact = ShownTexels(exact, false);
        const std::vector<Rgba> shownHigh = ShownTexels(
            Converted(picture, CTexture::TYPE_TEX4X4, {Quality::kHigh, 0, factor}), false);
        // Stops the test on different sizes, because the loop below uses one index for both
        // vectors.
        ASSERT_EQ(shownHigh.size(), shownExact.size());
        // Only alpha is compared, since high quality is free to choose other colours.
        for (unsigned i = 0; i < shownExact.size(); ++i)
            EXPECT_EQ(shownHigh[i][3], shownExact[i][3]) << i;
    }
}

}  // namespace
