// The typed front's Encode: checks the settings, the picture and the sizes
// the type and the writer take (before anything is allocated), fills a
// direct texture, pads it, converts it with a processor of its own and
// writes the blocks through CXtf.  Each
// step's failure is one status.
#include <limits>
#include <new>

#include "orbim/color_processor.h"
#include "orbim/encode.h"
#include "orbim/texture.h"
#include "orbim/xtf.h"
#include "xtf_layout.h"

namespace Orbim {
namespace {

constexpr unsigned kChannels = 4;
constexpr unsigned kTex4x4Side = 4;
// A direct texel's word holds 15 bits of colour, 32768 values, below the bit that marks it as
// shown.
constexpr unsigned kColorWords = 1u << 15;
constexpr unsigned kShownBit = 0x8000;

// Converts by number, so both enums must list the types with the same values.
CTexture::tType ClassType(TextureType type) { return CTexture::tType(unsigned(type)); }

// Holds only while the palette types come first in TextureType, with kPalette256 the last of them.
bool IsPaletteType(TextureType type) { return type <= TextureType::kPalette256; }

bool ExceedsShareSteps(RgbColor share)
{
    return share.red > kMaxShareSteps || share.green > kMaxShareSteps ||
           share.blue > kMaxShareSteps;
}

// A null pixel pointer counts as an empty picture. A stride of 0 stands for tightly packed rows
// and passes; otherwise a row 100 wide needs at least 400 bytes.
Status CheckPicture(const PictureView& picture)
{
    if (picture.width == 0 || picture.height == 0 || !picture.rgba) return Status::kEmptyPicture;
    if (picture.width > kMaxSide || picture.height > kMaxSide) return Status::kPictureTooLarge;
    if (picture.stride != 0 && picture.stride < size_t(picture.width) * kChannels)
        return Status::kStrideTooSmall;
    return Status::kOk;
}

// Splits the interleaved rows into the texture's colour and alpha planes. CheckPicture must have
// passed, since the sides are narrowed to unsigned short and the pixels are read unchecked.
void FillTexture(const PictureView& picture, CTexture* texture)
{
    const auto width = static_cast<unsigned short>(picture.width);
    const auto height = static_cast<unsigned short>(picture.height);
    const size_t stride = picture.stride ? picture.stride : size_t(width) * kChannels;
    CDirectColorImage& image = texture->GetDirectColorImage();
    image.Create(width, height, 0, 0, 0);
    texture->GetAlphaImage().Create(width, height, 255);
    unsigned char* red = image.GetRedChannel().GetpData();
    unsigned char* green = image.GetGreenChannel().GetpData();
    unsigned char* blue = image.GetBlueChannel().GetpData();
    unsigned char* alpha = texture->GetAlphaImage().GetAlphaChannel().GetpData();
    for (size_t y = 0, n = 0; y < height; ++y) {
        // Each row starts at its own stride multiple, which skips any bytes after the last texel,
        // while n runs on without gaps through the planes.
        const std::uint8_t* in = picture.rgba + y * stride;
        for (size_t x = 0; x < width; ++x, ++n, in += kChannels)
            red[n] = in[0], green[n] = in[1], blue[n] = in[2], alpha[n] = in[3];
    }
    texture->SetType(CTexture::TYPE_DIRECT);
}

// Works through integer division: 13 with step 4 gives 16 / 4 * 4 = 16, and 16 gives 19 / 4 * 4 =
// 16 again.
unsigned RoundUp(unsigned value, unsigned step) { return (value + step - 1) / step * step; }

// The size the texture will have: the 4x4-texel type takes only sides that
// are multiples of 4, up to which `pad` enlarges the picture.
Status TypeSize(const EncodeSettings& settings, unsigned* width, unsigned* height)
{
    if (settings.type != TextureType::kTex4x4) return Status::kOk;
    if (*width % kTex4x4Side == 0 && *height % kTex4x4Side == 0) return Status::kOk;
    if (!settings.pad) return Status::kNotMultipleOfFour;
    *width = RoundUp(*width, kTex4x4Side), *height = RoundUp(*height, kTex4x4Side);
    // The limit is tested again because CheckPicture saw only the sides before rounding.
    return *width > kMaxSide || *height > kMaxSide ? Status::kTooLargeToPad : Status::kOk;
}

// What the writer will say of the texture's size, asked before a byte is
// allocated: only the texel block can reach 4 GiB (the palette holds at most
// 32768 colours, the index block is an eighth of the texels').
Status CheckWriterAccepts(const EncodeSettings& settings, unsigned width, unsigned height)
{
    // With alignment the writer enlarges the sides, so the block is measured at the enlarged size;
    // a negative result means there is no size to align to. Width and height are copies, so the
    // caller keeps the unaligned ones.
    if (settings.align) {
        const CXtf writer;
        const int alignedWidth = writer.GetNearXTFSize(static_cast<unsigned short>(width)),
                  alignedHeight = writer.GetNearXTFSize(static_cast<unsigned short>(height));
        if (alignedWidth < 0 || alignedHeight < 0) return Status::kTooLargeToAlign;
        width = unsigned(alignedWidth), height = unsigned(alignedHeight);
    }
    // Multiplied in 64 bits, so that a size beyond the writer's unsigned int is seen instead of
    // wrapping to a small one.
    const std::uint64_t texel = Xtf::TexelStreamBytes(std::uint64_t(width) * height,
                                                      Xtf::BitsPerTexel(unsigned(settings.type)));
    return texel > std::numeric_limits<unsigned int>::max() ? Status::kBlockTooLarge : Status::kOk;
}

// Leaves in width and height the size EncodeSteps must pad the picture to, which is the picture's
// own unless the 4x4 type rounds it up.
Status CheckSizes(const PictureView& picture, const EncodeSettings& settings, unsigned* width,
                  unsigned* height)
{
    *width = picture.width, *height = picture.height;
    const Status status = TypeSize(settings, width, height);
    return status == Status::kOk ? CheckWriterAccepts(settings, *width, *height) : status;
}

tORBRGB ClassColor(RgbColor c) { return {c.red, c.green, c.blue}; }

// Entry i keeps the caller's position i.
void MakeFixedPalette(const std::vector<RgbColor>& colors, CColorPalette* out)
{
    out->Create(unsigned(colors.size()), 0, 0, 0);
    for (unsigned i = 0; i < colors.size(); ++i)
        out->SetValue(colors[i].red, colors[i].green, colors[i].blue, i);
}

// The result only points to the fixed palette, which must therefore outlive the processor made
// from it.
QualitySettings MakeProcessorSettings(const EncodeSettings& settings,
                                      const CColorPalette* fixedPalette)
{
    QualitySettings out;
    out.quality = settings.quality;
    out.dither = settings.dither;
    out.threads = settings.threads;
    CDefaultColorProcessor::tConvertFactor& factor = out.conversion;
    // Both key and alpha modes switch transparency on; only alpha mode also reads the alpha image.
    factor.bTransparency = settings.transparency != Transparency::kNone;
    factor.bUseAlphaImage = settings.transparency == Transparency::kAlpha;
    // The key can be absent here: CheckSettings refuses one beside a fixed palette.
    if (settings.transparency == Transparency::kKey && settings.key)
        factor.transparentColor = ClassColor(*settings.key);
    factor.algorithm = CDefaultColorProcessor::tAlgorithm(unsigned(settings.algorithm));
    factor.bSharePalette = settings.share.has_value();
    if (settings.share) factor.shareTolerance = ClassColor(*settings.share);
    factor.pFixedPalette = fixedPalette;
    return out;
}

// The quality processor: at the exact quality without dithering it is the
// default processor's conversion, byte for byte.
Status ConvertTexture(CTexture* texture, const EncodeSettings& settings)
{
    // Declared before the processor, which holds a pointer to it, so that it is destroyed after
    // it.
    CColorPalette fixedPalette;
    if (!settings.fixedPalette.empty()) MakeFixedPalette(settings.fixedPalette, &fixedPalette);
    CQualityColorProcessor processor(
        MakeProcessorSettings(settings, settings.fixedPalette.empty() ? nullptr : &fixedPalette));
    // The texture outlives this function but the processor does not, hence the reset after the
    // conversion.
    texture->SetColorProcessor(&processor);
    const bool converted = texture->Convert(ClassType(settings.type));
    // The processor and the fixed palette end here.
    texture->SetColorProcessor(nullptr);
    return converted ? Status::kOk : Status::kConversionFailed;
}

// Writes into blocks one byte longer than their size, so that an empty block
// (a palette of no colours) still has an address: the writer takes a null
// block for a missing one.
Status WriteBlocks(CTexture* texture, bool align, EncodedTexture* out)
{
    const CXtf writer;
    unsigned int texel, palette, index;
    // Asked with the same `align` as the write below, so that the buffers fit what is written.
    if (!writer.GetDataByteSize(&texel, &palette, &index, texture, align))
        return Status::kConversionFailed;
    // Widened before adding one, because a block of 4294967295 bytes would otherwise wrap to 0.
    out->texel.assign(size_t(texel) + 1, 0);
    out->palette.assign(size_t(palette) + 1, 0);
    out->index.assign(size_t(index) + 1, 0);
    // States the true sizes, without the spare byte, which is dropped again after the write.
    CXtf::tMemory memory{out->texel.data(), texel, out->palette.data(), palette,
                         out->index.data(), index};
    if (!writer.Write(&memory, texture, align)) return Status::kConversionFailed;
    out->texel.pop_back();
    out->palette.pop_back();
    out->index.pop_back();
    return Status::kOk;
}

// Counts distinct colours among the shown texels, reading each word low byte first: bytes 1F 80
// make 0x801F, a shown texel of colour 0x1F, while 1F 00 is skipped as not shown.
unsigned CountShownColors(const std::vector<std::uint8_t>& texels)
{
    std::vector<bool> seen(kColorWords);
    unsigned count = 0;
    for (size_t i = 0; i + 1 < texels.size(); i += 2) {
        const unsigned word = texels[i] | texels[i + 1] << 8;
        if (!(word & kShownBit) || seen[word & (kColorWords - 1)]) continue;
        seen[word & (kColorWords - 1)] = true;
        ++count;
    }
    return count;
}

// Runs every check before the first texture is made, each only if the one before passed:
// CheckSizes works on sides that CheckPicture has bounded. Conversion then needs the padded
// picture, and writing needs the converted one.
Status EncodeSteps(const PictureView& picture, const EncodeSettings& settings, EncodedTexture* out)
{
    unsigned width = 0, height = 0;
    Status status = CheckSettings(settings);
    if (status == Status::kOk) status = CheckPicture(picture);
    if (status == Status::kOk) status = CheckSizes(picture, settings, &width, &height);
    if (status != Status::kOk) return status;
    CTexture texture;
    FillTexture(picture, &texture);
    // Repeats the last column and row; the sizes were checked above.
    if (width != picture.width || height != picture.height)
        texture.AlignmentImageSize(static_cast<unsigned short>(width),
                                   static_cast<unsigned short>(height));
    if ((status = ConvertTexture(&texture, settings)) != Status::kOk ||
        (status = WriteBlocks(&texture, settings.align, out)) != Status::kOk)
        return status;
    // Taken from the texture rather than the picture, so they include the padding.
    out->width = texture.GetWidth();
    out->height = texture.GetHeight();
    // A direct texture has no palette to count, so its colours are counted in the written texels.
    out->colors = settings.type == TextureType::kDirect ? CountShownColors(out->texel)
                                                        : texture.GetColorPalette().GetNumber();
    return Status::kOk;
}

}  // namespace

// The first broken rule decides the status, so the order of the checks is part of the result.
Status CheckSettings(const EncodeSettings& s)
{
    if (s.type > TextureType::kDirect) return Status::kUnknownType;
    const bool tex4x4 = s.type == TextureType::kTex4x4;
    // kHiLow is the setting's neutral value; any other algorithm counts as set, and is refused for
    // the other types as a share is.
    if (!tex4x4 && (s.share || s.algorithm != Tex4x4Algorithm::kHiLow))
        return Status::kTex4x4SettingForOtherType;
    const bool fixed = !s.fixedPalette.empty();
    if (fixed && !IsPaletteType(s.type)) return Status::kFixedPaletteForOtherType;
    if (s.dither != 0 && !IsPaletteType(s.type)) return Status::kDitherForOtherType;
    // Phrased as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(s.dither >= 0 && s.dither <= 1)) return Status::kDitherOutOfRange;
    // Key mode needs a key, unless a fixed palette is given, which excludes one. In the other
    // modes a key is accepted and has no effect.
    if (s.transparency == Transparency::kKey) {
        if (fixed && s.key) return Status::kKeyBesideFixedPalette;
        if (!fixed && !s.key) return Status::kMissingKey;
    }
    if (s.share && ExceedsShareSteps(*s.share)) return Status::kShareTooLarge;
    if (s.threads > kMaxThreads) return Status::kTooManyThreads;
    return Status::kOk;
}

// Type and transparency are stored with the blocks because Decode needs them to read the texture
// back. Only a failed allocation is turned into a status; other exceptions reach the caller.
EncodedTexture Encode(const PictureView& picture, const EncodeSettings& settings)
{
    EncodedTexture out;
    out.type = settings.type;
    out.transparency = settings.transparency != Transparency::kNone;
    try {
        out.status = EncodeSteps(picture, settings, &out);
    } catch (const std::bad_alloc&) {
        out.status = Status::kOutOfMemory;
    }
    // Drops whatever blocks were already filled, keeping only the status and the type. The status
    // is copied first because the assignment overwrites it.
    if (!out.ok()) {
        const Status status = out.status;
        out = EncodedTexture{};
        out.status = status;
        out.type = settings.type;
    }
    return out;
}

}  // namespace Orbim
