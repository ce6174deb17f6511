// One picture, start to end: read the PNG (its alpha unchanged, 255 where
// the file has none), convert it with the library's front, keep the blocks
// exactly as it gives them and, when a preview or a report is wanted,
// decode those very blocks again.
#include "convert.h"

#include <algorithm>
#include <new>

#include "output_files.h"
#include "picture_stats.h"
#include "png_io.h"

namespace orbimconv {
namespace {

constexpr unsigned kChannels = 4;

std::string SizeText(unsigned width, unsigned height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

bool HardwareSide(unsigned side)
{
    return side <= Orbim::kMaxAlignedSide &&
           Orbim::CXtf().GetNearXTFSize(static_cast<unsigned short>(side)) == int(side);
}

// The hardware maps textures of power-of-two sides only; without --align the
// blocks keep the picture's sides and would be drawn wrongly.
std::string SideWarning(const Orbim::EncodedTexture& texture, const Options& options)
{
    if (options.encode.align || (HardwareSide(texture.width) && HardwareSide(texture.height)))
        return "";
    return SizeText(texture.width, texture.height) +
           " is no texture size the hardware can use (sides powers of two from " +
           std::to_string(Orbim::kMinAlignedSide) + " to " +
           std::to_string(Orbim::kMaxAlignedSide) + "); --align enlarges it to one";
}

bool AddBlockFiles(OutputSet* outputs, const Orbim::EncodedTexture& texture,
                   const std::string& name, std::string* error)
{
    if (!outputs->Add(name + std::string(kTexelExtension), texture.texel, error)) return false;
    if (texture.type != Orbim::TextureType::kDirect &&
        !outputs->Add(name + std::string(kPaletteExtension), texture.palette, error))
        return false;
    return texture.type != Orbim::TextureType::kTex4x4 ||
           outputs->Add(name + std::string(kIndexExtension), texture.index, error);
}

// The report and the JSON line need the PSNR figures, which come only from decoding, so they cost
// a decode even without a preview.
bool WantsShownTexture(const Options& options)
{
    return options.preview || options.report || options.json;
}

// Decodes the written blocks, fills the summary's error figures and adds the
// preview file when asked.
bool ShowAndMeasure(const Picture& picture, const Orbim::EncodedTexture& texture,
                    const Options& options, const std::string& name, OutputSet* outputs,
                    PictureSummary* summary, std::string* error)
{
    const Orbim::DecodedPicture shown = Orbim::Decode(texture);
    if (!shown.ok()) return *error = Orbim::StatusMessage(shown.status), false;
    const Psnr psnr = ComparePictures(picture, shown);
    summary->psnrRgb = psnr.rgb;
    summary->psnrAlpha = psnr.alpha;
    if (!options.preview) return true;
    std::vector<unsigned char> png;
    return EncodePng(ToPicture(shown), &png, error) &&
           outputs->Add(name + std::string(kPreviewExtension), png, error);
}

void Summarise(const Orbim::EncodedTexture& texture, PictureSummary* summary)
{
    summary->width = texture.width;
    summary->height = texture.height;
    summary->texelBytes = unsigned(texture.texel.size());
    summary->paletteBytes = unsigned(texture.palette.size());
    summary->indexBytes = unsigned(texture.index.size());
    summary->colors = texture.colors;
}

bool Convert(const std::string& input, const std::string& name, const RunSettings& settings,
             PictureResult* result)
{
    const Options& options = *settings.options;
    std::string* error = &result->error;
    Picture picture;
    if (!ReadPng(input, options.maxSize, &picture, error)) return false;
    const Orbim::EncodedTexture texture =
        Orbim::Encode({picture.width, picture.height, picture.rgba.get()}, settings.encode);
    if (!texture.ok()) {
        *error = SizeText(picture.width, picture.height) + ": " +
                 Orbim::StatusMessage(texture.status);
        return false;
    }
    result->warning = SideWarning(texture, options);
    OutputSet outputs(settings.durableOutputs);
    if (!AddBlockFiles(&outputs, texture, name, error)) return false;
    Summarise(texture, &result->summary);
    if (WantsShownTexture(options) &&
        !ShowAndMeasure(picture, texture, options, name, &outputs, &result->summary, error))
        return false;
    return outputs.Commit(error);
}

}  // namespace

// Turns running out of memory into an ordinary failed result, so that one huge picture is reported
// like any other failure. `ok` becomes true only when Convert has returned true.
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

bool ReadFixedPalette(const std::string& path, unsigned maxSize, std::vector<Orbim::RgbColor>* out,
                      std::string* error)
{
    Picture picture;
    if (!ReadPng(path, maxSize, &picture, error)) return false;
    // No palette type holds more colours; the library would cut the rest.
    constexpr size_t kLargestPalette = 256;
    const size_t pixels = std::min(size_t(picture.width) * picture.height, kLargestPalette);
    out->resize(pixels);
    for (size_t n = 0; n < pixels; ++n) {
        const unsigned char* in = picture.rgba.get() + n * kChannels;
        (*out)[n] = {in[0], in[1], in[2]};
    }
    return true;
}

}  // namespace orbimconv
