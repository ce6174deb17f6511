// Fuzz entry for Orbim: random sequences of the public calls a caller makes
// on a small picture, including the ones that leave a texture's containers
// disagreeing with each other (a type relabelled, one container resized or
// made anew at another size, values poked out of range).  Every call must
// come back, true or false, without reading or writing outside a container,
// and Write must keep inside blocks of exactly the sizes GetDataByteSize gave.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

// Inclusive bound, so sides run from 0 to 16: empty pictures and sides that are not powers of two
// both occur.
constexpr unsigned kMaxSide = 16;
constexpr unsigned kMaxOperations = 48;

unsigned short Side(FuzzedDataProvider& in)
{
    return in.ConsumeIntegralInRange<unsigned short>(0, kMaxSide);
}

// Draws 0 to 512, twice the 256 texels of the largest picture, so a count can shrink a container
// to nothing or grow it past what the picture needs.
unsigned Number(FuzzedDataProvider& in)
{
    return in.ConsumeIntegralInRange<unsigned>(0, 2 * kMaxSide * kMaxSide);
}

// A direct picture with an alpha image of the same size, or none.
void Paint(CTexture& texture, FuzzedDataProvider& in)
{
    // Clearing comes first because nothing below removes an earlier alpha image when this picture
    // draws none.
    texture.Clear();
    // Separate declarators are evaluated in order, so the same input bytes give the same width and
    // height with any compiler.
    const unsigned short width = Side(in), height = Side(in);
    CDirectColorImage& image = texture.GetDirectColorImage();
    image.Create(width, height, 0, 0, 0);
    const bool alpha = in.ConsumeBool();
    if (alpha) texture.GetAlphaImage().Create(width, height, 255);
    for (unsigned short y = 0; y < height; ++y)
        for (unsigned short x = 0; x < width; ++x) {
            // One draw colours one texel, lowest byte first: 0x80FF2010 gives red 0x10, green
            // 0x20, blue 0xFF and, when there is an alpha image, alpha 0x80, which is just opaque
            // under the processor's limit of 128.
            const uint32_t v = in.ConsumeIntegral<uint32_t>();
            image.SetValue(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), x, y);
            if (alpha) texture.GetAlphaImage().SetValue(uint8_t(v >> 24), x, y);
        }
    texture.SetType(CTexture::TYPE_DIRECT);
}

// Resizes one container directly and leaves its partners alone, which is how the sizes come to
// disagree; growth is zero-filled.
void ChangeNumber(CTexture& texture, FuzzedDataProvider& in)
{
    const unsigned number = Number(in);
    CColorPalette& palette = texture.GetColorPalette();
    CDirectColorImage& direct = texture.GetDirectColorImage();
    switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0:
            texture.GetAlphaImage().GetAlphaChannel().ChangeNumber(number);
            break;
        case 1:
            texture.GetColorIndexImage().GetColorIndexData().ChangeNumber(number);
            break;
        case 2:
            direct.GetRedChannel().ChangeNumber(number);
            break;
        case 3:
            direct.GetGreenChannel().ChangeNumber(number);
            break;
        case 4:
            direct.GetBlueChannel().ChangeNumber(number);
            break;
        // The palette's own resize keeps its three channels equal, unlike the two single-channel
        // cases that follow.
        case 5:
            palette.ChangeNumber(number);
            break;
        // GetNumber reads the red channel, so growing red from 16 to 300 makes the palette report
        // 300 entries while green and blue still hold 16.
        case 6:
            palette.GetRedChannel().ChangeNumber(number);
            break;
        case 7:
            palette.GetBlueChannel().ChangeNumber(number);
            break;
        case 8:
            texture.GetColorPaletteAttribute().ChangeNumber(number);
            break;
        default: {
            // Widths 0 and 3 are deliberate: CByteData supports 1, 2 and 4, and its element access
            // does nothing for the others.
            static constexpr unsigned char kWidths[] = {0, 1, 2, 3, 4};
            texture.GetColorPaletteAddress().Create(in.PickValueInArray(kWidths), number,
                                                    in.ConsumeIntegral<unsigned>());
        }
    }
}

// One image made anew, at a size of its own.
void Recreate(CTexture& texture, FuzzedDataProvider& in)
{
    // Drawn before the case is known, so the palette case uses up these bytes too without using
    // the sizes.
    const unsigned short width = Side(in), height = Side(in);
    const uint8_t value = in.ConsumeIntegral<uint8_t>();
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            texture.GetAlphaImage().Create(width, height, value);
            break;
        case 1:
            texture.GetColorIndexImage().Create(width, height);
            break;
        case 2:
            texture.GetDirectColorImage().Create(width, height, value, value, value);
            break;
        default:
            // Up to 512 entries, more than a one-byte colour index can reach.
            texture.GetColorPalette().Create(Number(in), value, value, value);
    }
}

// One byte of a container set to any value: indexes past the palette, modes
// above 3, addresses past the palette.
void Poke(CTexture& texture, FuzzedDataProvider& in)
{
    CData* planes[] = {&texture.GetColorIndexImage().GetColorIndexData(),
                       &texture.GetColorPaletteAttribute(),
                       &texture.GetAlphaImage().GetAlphaChannel()};
    // 0 to 2 pick a byte plane; 3 picks the address array, which is handled apart because its
    // elements may be wider than a byte.
    const unsigned which = in.ConsumeIntegralInRange(0, 3);
    const unsigned value = in.ConsumeIntegral<unsigned>();
    if (which == 3) {
        CByteData& address = texture.GetColorPaletteAddress();
        // The containers check no index, so the position must stay in range here while the value
        // is left free. An empty array is skipped, since GetNumber() - 1 would wrap round to the
        // largest unsigned value.
        if (address.GetNumber() > 0)
            address.SetValue(value,
                             in.ConsumeIntegralInRange<unsigned>(0, address.GetNumber() - 1));
        return;
    }
    CData& plane = *planes[which];
    // The value is cut to its low byte, so 0x1FF is stored as 255.
    if (plane.GetByteSize() > 0)
        plane.SetValue(uint8_t(value),
                       in.ConsumeIntegralInRange<unsigned>(0, plane.GetByteSize() - 1));
}

// Convert with a processor of its own settings, sometimes a fixed palette.
void Convert(CTexture& texture, FuzzedDataProvider& in, CDefaultColorProcessor& processor,
             CColorPalette& fixed)
{
    // Zeroing leaves pFixedPalette null, so the palette is computed unless one is installed below.
    CDefaultColorProcessor::tConvertFactor factor{};
    factor.bTransparency = in.ConsumeBool();
    // 4 lies one above the last named algorithm and should behave like
    // ALGORITHM_ROUNDROBIN_LINEAR.
    factor.algorithm = CDefaultColorProcessor::tAlgorithm(in.ConsumeIntegralInRange(0, 4));
    factor.transparentColor = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                               in.ConsumeIntegral<uint8_t>()};
    factor.bUseAlphaImage = in.ConsumeBool();
    factor.shareTolerance = {in.ConsumeIntegral<uint8_t>(), in.ConsumeIntegral<uint8_t>(),
                             in.ConsumeIntegral<uint8_t>()};
    factor.bSharePalette = in.ConsumeBool();
    if (in.ConsumeBool()) {
        // The range crosses 256, and 0 hands over a cleared palette, which is a different case
        // from a null pointer.
        const unsigned number = in.ConsumeIntegralInRange(0, 300);
        if (number == 0) {
            fixed.Clear();
        } else {
            fixed.Create(number, 0, 0, 0);
            for (unsigned i = 0; i < number; ++i) {
                const uint32_t v = in.ConsumeIntegral<uint32_t>();
                fixed.SetValue(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), i);
            }
        }
        // The settings hold just a pointer, so the palette belongs to the caller and outlives this
        // function, as the processor does.
        factor.pFixedPalette = &fixed;
    }
    processor.SetConvertFactor(&factor);
    // A processor made for this input keeps its settings out of the library-wide default, where
    // they would carry over into later inputs.
    texture.SetColorProcessor(&processor);
    texture.Convert(CTexture::tType(in.ConsumeIntegralInRange(0, 7)));
}

// Write into blocks of exactly the reported sizes.
void Write(CTexture& texture, FuzzedDataProvider& in)
{
    const bool align = in.ConsumeBool();
    CXtf xtf;
    unsigned texel = 0, palette = 0, index = 0;
    if (!xtf.GetDataByteSize(&texel, &palette, &index, &texture, align)) return;
    // The vectors have no slack, so under AddressSanitizer a write one byte past a reported size
    // is caught. A size of 0 gives an empty block whose pointer may be null.
    std::vector<uint8_t> texelBlock(texel), paletteBlock(palette), indexBlock(index);
    CXtf::tMemory memory{texelBlock.data(), texel, paletteBlock.data(), palette,
                         indexBlock.data(), index};
    // Must use the same align value as the size query, because the blocks were sized for it.
    xtf.Write(&memory, &texture, align);
}

}  // namespace

// Paints a starting picture, then applies up to 48 operations to the same texture, so damage done
// by one step is still there for the conversions, writes and copies after it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    CTexture texture;
    CDefaultColorProcessor processor;
    CColorPalette fixed;
    Paint(texture, in);
    // Once the bytes run out the provider returns the lowest value of a range, so going on would
    // just paint empty pictures.
    for (unsigned n = 0; n < kMaxOperations && in.remaining_bytes() > 0; ++n) {
        switch (in.ConsumeIntegralInRange(0, 8)) {
            case 0:
                Paint(texture, in);
                break;
            case 1: {
                static constexpr CTexture::tType kTypes[] = {
                    CTexture::TYPE_PALETTE4, CTexture::TYPE_A5I3,       CTexture::TYPE_PALETTE16,
                    CTexture::TYPE_A3I5,     CTexture::TYPE_PALETTE256, CTexture::TYPE_TEX4X4,
                    CTexture::TYPE_DIRECT,   CTexture::TYPE_NONE};
                // Changes the label without converting, so the type may name containers that are
                // empty or sized for another format.
                texture.SetType(in.PickValueInArray(kTypes));
                break;
            }
            case 2:
                ChangeNumber(texture, in);
                break;
            case 3:
                Recreate(texture, in);
                break;
            case 4:
                Poke(texture, in);
                break;
            case 5: {
                const unsigned short width = Side(in), height = Side(in);
                texture.AlignmentImageSize(width, height);
                break;
            }
            case 6:
                Convert(texture, in, processor, fixed);
                break;
            case 7:
                Write(texture, in);
                break;
            default: {
                // Copies the texture in whatever state it is and assigns it back. The copy dies at
                // the end of this case, so a buffer shared instead of duplicated would show up as
                // a use after free in a later step.
                CTexture copy(texture);
                texture = copy;
            }
        }
    }
    return 0;
}
