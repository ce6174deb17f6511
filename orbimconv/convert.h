// One picture's conversion: PNG in, the texture's blocks out (and the
// preview), with the figures a report gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "options.h"
#include "orbim/orbim.h"

namespace orbimconv {

// The files of one picture: its output name with these extensions.
inline constexpr std::string_view kTexelExtension = ".tex";
inline constexpr std::string_view kPaletteExtension = ".pal";
inline constexpr std::string_view kIndexExtension = ".pidx";
inline constexpr std::string_view kPreviewExtension = ".preview.png";
inline constexpr std::string_view kOutputExtensions[] = {kTexelExtension, kPaletteExtension,
                                                         kIndexExtension, kPreviewExtension};

struct PictureSummary {
    unsigned width = 0, height = 0;  // the texture as written (padded, aligned)
    unsigned colors = 0;
    unsigned texelBytes = 0, paletteBytes = 0, indexBytes = 0;
    double psnrRgb = 0, psnrAlpha = 0;  // infinity when identical
};

struct PictureResult {
    bool ok = false;
    std::string error;    // why it failed, without the file name
    std::string warning;  // what converted, but not as the hardware can use it; empty: none
    PictureSummary summary;
};

// Everything every picture of a run shares; read only while pictures convert.
struct RunSettings {
    const Options* options;
    // The conversion: the options' settings with the fixed palette's colours
    // and the run's thread count for each picture.
    Orbim::EncodeSettings encode;
    // Outputs synced before their renames (outputs::DurableRequested()).
    bool durableOutputs;
};

// Converts `input` and writes NAME.tex, NAME.pal, NAME.pidx and, when asked,
// NAME.preview.png for NAME = `outputName`.  Safe to call from several
// threads at once: each call converts through the library's front, which
// shares nothing between calls.
PictureResult ConvertPicture(const std::string& input, const std::string& outputName,
                             const RunSettings& settings);

// Reads the --fixed-palette picture: its pixels' colours in row order.
bool ReadFixedPalette(const std::string& path, unsigned maxSize, std::vector<Orbim::RgbColor>* out,
                      std::string* error);

}  // namespace orbimconv
