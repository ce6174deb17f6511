// What --report and --json print about a converted picture.
#pragma once

#include <string>

#include "convert.h"

namespace orbimconv {

// One line for a reader:
//   sky.png: tex4x4 64 x 64, 112 colours, texel 1024 B, palette 224 B,
//   index 512 B, PSNR RGB 38.21 dB, alpha inf dB
std::string ReportLine(const std::string& input, const Options& options,
                       const PictureSummary& summary);

// One JSON object on one line, with the keys input, type, width, height,
// colors, texel_bytes, palette_bytes, index_bytes, psnr_rgb and psnr_alpha;
// an infinite PSNR (identical pictures) is written as null.
std::string JsonLine(const std::string& input, const Options& options,
                     const PictureSummary& summary);

}  // namespace orbimconv
