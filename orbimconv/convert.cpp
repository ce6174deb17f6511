// One picture, start to end: read the PNG into a direct texture (its alpha
// unchanged, 255 where the file has none), make its size one the type takes,
// check the writer accepts it, convert it with a colour processor of its own
// (the quality processor, which at --quality exact is the exact conversion),
// write the blocks exactly as CXtf::Write makes them and, when a preview or a
// report is wanted, decode those very blocks again.
#include "convert.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "output_files.h"
#include "picture_stats.h"
#include "png_io.h"

namespace orbimconv {
namespace {

using Orbim::CTexture;

// A texture's sides are 16-bit.
constexpr unsigned kMaxSide = std::numeric_limits<unsigned short>::max();
constexpr unsigned kTex4x4Side = 4;
constexpr unsigned kAlignedMinSide = 8;
constexpr unsigned kAlignedMaxSide = 1024;
constexpr unsigned kChannels = 4;

std::string SizeText(unsigned width, unsigned height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

bool HardwareSide(unsigned side)
{
    return side >= kAlignedMinSide && side <= kAlignedMaxSide && (side & (side - 1)) == 0;
}

// The hardware maps textures of power-of-two sides only; without --align the
// blocks keep the picture's sides and would be drawn wrongly.
std::string SideWarning(const CTexture& texture, const Options& options)
{
    if (options.align || (HardwareSide(texture.GetWidth()) && HardwareSide(texture.GetHeight())))
        return "";
    return SizeText(texture.GetWidth(), texture.GetHeight()) +
           " is no texture size the hardware can use (sides powers of two from " +
           std::to_string(kAlignedMinSide) + " to " + std::to_string(kAlignedMaxSide) +
           "); --align enlarges it to one";
}

void FillTexture(const Picture& picture, CTexture* texture)
{
    const auto width = static_cast<unsigned short>(picture.width);
    const auto height = static_cast<unsigned short>(picture.height);
    Orbim::CDirectColorImage& image = texture->GetDirectColorImage();
    image.Create(width, height, 0, 0, 0);
    texture->GetAlphaImage().Create(width, height, 255);
    unsigned char* alpha = texture->GetAlphaImage().GetAlphaChannel().GetpData();
    const size_t texels = size_t(width) * height;
    for (size_t n = 0; n < texels; ++n) {
        const unsigned char* in = picture.rgba.get() + n * kChannels;
        image.GetRedChannel().GetpData()[n] = in[0];
        image.GetGreenChannel().GetpData()[n] = in[1];
        image.GetBlueChannel().GetpData()[n] = in[2];
        alpha[n] = in[3];
    }
    texture->SetType(CTexture::TYPE_DIRECT);
}

unsigned RoundUp(unsigned value, unsigned step) { return (value + step - 1) / step * step; }

// The 4x4-texel type takes only sides that are multiples of 4; --pad repeats
// the last column and row up to the next ones.
bool FitTypeSize(CTexture* texture, const Options& options, std::string* error)
{
    if (options.type != CTexture::TYPE_TEX4X4) return true;
    const unsigned width = texture->GetWidth(), height = texture->GetHeight();
    if (width % kTex4x4Side == 0 && height % kTex4x4Side == 0) return true;
    if (!options.pad) {
        *error = SizeText(width, height) +
                 " is not a multiple of 4 on both sides, as tex4x4 needs (--pad enlarges it)";
        return false;
    }
    const unsigned paddedWidth = RoundUp(width, kTex4x4Side),
                   paddedHeight = RoundUp(height, kTex4x4Side);
    if (paddedWidth > kMaxSide || paddedHeight > kMaxSide ||
        !texture->AlignmentImageSize(static_cast<unsigned short>(paddedWidth),
                                     static_cast<unsigned short>(paddedHeight))) {
        *error = SizeText(width, height) + " cannot be padded to a multiple of 4 (sides up to " +
                 std::to_string(kMaxSide) + ")";
        return false;
    }
    return true;
}

// Asks the writer about the texture's size before the work of converting it.
// The palette is not there yet, but its block is small and never the limit.
bool CheckWriterAccepts(CTexture* texture, const Options& options, std::string* error)
{
    Orbim::CXtf writer;
    unsigned int texel, palette, index;
    texture->SetType(options.type);
    const bool accepted = writer.GetDataByteSize(&texel, &palette, &index, texture, options.align);
    texture->SetType(CTexture::TYPE_DIRECT);
    if (accepted) return true;
    const std::string size = SizeText(texture->GetWidth(), texture->GetHeight());
    if (options.align && (writer.GetNearXTFSize(texture->GetWidth()) < 0 ||
                          writer.GetNearXTFSize(texture->GetHeight()) < 0))
        *error = size + " is larger than the writer accepts with --align (sides up to " +
                 std::to_string(kAlignedMaxSide) + ")";
    else
        *error = size + " is larger than the writer accepts for " + TypeName(options.type) +
                 " (each block below 4 GiB)";
    return false;
}

Orbim::QualitySettings MakeSettings(const RunSettings& settings)
{
    const Options& options = *settings.options;
    Orbim::QualitySettings quality{options.quality, options.dither, {}};
    Orbim::CDefaultColorProcessor::tConvertFactor& factor = quality.conversion;
    factor.bTransparency = options.transparency != Transparency::kNone;
    factor.bUseAlphaImage = options.transparency == Transparency::kAlpha;
    if (options.transparency == Transparency::kKey) factor.transparentColor = options.key;
    factor.algorithm = options.algorithm;
    factor.bSharePalette = options.share;
    factor.shareTolerance = options.shareTolerance;
    factor.pFixedPalette = settings.fixedPalette;
    return quality;
}

// The three blocks in memory of our own.  Each vector keeps at least one
// byte, so that an empty block (a palette of no colours) still has an address:
// the writer takes a null block for a missing one.
struct TextureBlocks {
    std::vector<unsigned char> texel, palette, index;
    Orbim::CXtf::tMemory Memory()
    {
        return {texel.data(),   unsigned(texel.size() - 1),
                palette.data(), unsigned(palette.size() - 1),
                index.data(),   unsigned(index.size() - 1)};
    }
    static std::vector<unsigned char> Bytes(const std::vector<unsigned char>& block)
    {
        return {block.begin(), block.end() - 1};
    }
};

bool WriteBlocks(CTexture* texture, bool align, TextureBlocks* blocks, std::string* error)
{
    Orbim::CXtf writer;
    unsigned int texel, palette, index;
    if (!writer.GetDataByteSize(&texel, &palette, &index, texture, align)) {
        *error = "the writer refuses the converted texture (its palette has " +
                 std::to_string(texture->GetColorPalette().GetNumber()) + " colours)";
        return false;
    }
    blocks->texel.assign(size_t(texel) + 1, 0);
    blocks->palette.assign(size_t(palette) + 1, 0);
    blocks->index.assign(size_t(index) + 1, 0);
    Orbim::CXtf::tMemory memory = blocks->Memory();
    if (!writer.Write(&memory, texture, align)) {
        *error = "the writer failed on the converted texture";
        return false;
    }
    return true;
}

bool AddBlockFiles(OutputSet* outputs, TextureBlocks& blocks, const std::string& name,
                   CTexture::tType type, std::string* error)
{
    if (!outputs->Add(name + std::string(kTexelExtension), TextureBlocks::Bytes(blocks.texel), error)) return false;
    if (type != CTexture::TYPE_DIRECT &&
        !outputs->Add(name + std::string(kPaletteExtension), TextureBlocks::Bytes(blocks.palette), error))
        return false;
    return type != CTexture::TYPE_TEX4X4 ||
           outputs->Add(name + std::string(kIndexExtension), TextureBlocks::Bytes(blocks.index), error);
}

bool WantsShownTexture(const Options& options)
{
    return options.preview || options.report || options.json;
}

// Decodes the written blocks, fills the summary's error figures and adds the
// preview file when asked.
bool ShowAndMeasure(const Picture& picture, const CTexture& texture, TextureBlocks& blocks,
                    const RunSettings& settings, const std::string& name, OutputSet* outputs,
                    PictureSummary* summary, std::string* error)
{
    const Options& options = *settings.options;
    const Orbim::CXtfDecoder::tFormat format{options.type, texture.GetWidth(), texture.GetHeight(),
                                             options.transparency != Transparency::kNone};
    const Orbim::CXtf::tMemory memory = blocks.Memory();
    CTexture shown;
    if (!Orbim::CXtfDecoder().Read(&shown, &memory, &format))
        return *error = "the written blocks do not decode", false;
    const Psnr psnr = ComparePictures(picture, shown);
    summary->psnrRgb = psnr.rgb;
    summary->psnrAlpha = psnr.alpha;
    if (!options.preview) return true;
    std::vector<unsigned char> png;
    return EncodePng(ToPicture(shown), &png, error) &&
           outputs->Add(name + std::string(kPreviewExtension), png, error);
}

void Summarise(const CTexture& texture, const TextureBlocks& blocks, CTexture::tType type,
               PictureSummary* summary)
{
    summary->width = texture.GetWidth();
    summary->height = texture.GetHeight();
    summary->texelBytes = unsigned(blocks.texel.size() - 1);
    summary->paletteBytes = unsigned(blocks.palette.size() - 1);
    summary->indexBytes = unsigned(blocks.index.size() - 1);
    summary->colors = type == CTexture::TYPE_DIRECT
                          ? CountDirectColors(blocks.texel.data(), summary->texelBytes)
                          : texture.GetColorPalette().GetNumber();
}

bool Convert(const std::string& input, const std::string& name, const RunSettings& settings,
             PictureResult* result)
{
    const Options& options = *settings.options;
    std::string* error = &result->error;
    Picture picture;
    if (!ReadPng(input, kMaxSide, &picture, error)) return false;
    CTexture texture;
    FillTexture(picture, &texture);
    if (!FitTypeSize(&texture, options, error) || !CheckWriterAccepts(&texture, options, error))
        return false;
    result->warning = SideWarning(texture, options);
    // At the exact quality without dithering this is the default processor's
    // conversion, byte for byte.
    Orbim::CQualityColorProcessor processor(MakeSettings(settings));
    texture.SetColorProcessor(&processor);
    if (!texture.Convert(options.type)) {
        *error = std::string("the conversion to ") + TypeName(options.type) + " failed";
        if (options.type == CTexture::TYPE_TEX4X4)
            *error += " (too many block colours to share; try --share)";
        return false;
    }
    TextureBlocks blocks;
    OutputSet outputs(settings.durableOutputs);
    if (!WriteBlocks(&texture, options.align, &blocks, error)) return false;
    if (!AddBlockFiles(&outputs, blocks, name, options.type, error)) return false;
    Summarise(texture, blocks, options.type, &result->summary);
    if (WantsShownTexture(options) && !ShowAndMeasure(picture, texture, blocks, settings, name,
                                                      &outputs, &result->summary, error))
        return false;
    return outputs.Commit(error);
}

}  // namespace

PictureResult ConvertPicture(const std::string& input, const std::string& outputName,
                             const RunSettings& settings)
{
    PictureResult result;
    try {
        result.ok = Convert(input, outputName, settings, &result);
    } catch (const std::bad_alloc&) {
        result.ok = false;
        result.error = "out of memory";
    }
    return result;
}

bool ReadFixedPalette(const std::string& path, Orbim::CColorPalette* out, std::string* error)
{
    Picture picture;
    if (!ReadPng(path, kMaxSide, &picture, error)) return false;
    // No palette type holds more colours; the library would cut the rest.
    constexpr size_t kLargestPalette = 256;
    const size_t pixels = std::min(size_t(picture.width) * picture.height, kLargestPalette);
    out->Create(unsigned(pixels), 0, 0, 0);
    for (size_t n = 0; n < pixels; ++n) {
        const unsigned char* in = picture.rgba.get() + n * kChannels;
        out->SetValue(in[0], in[1], in[2], unsigned(n));
    }
    return true;
}

}  // namespace orbimconv
