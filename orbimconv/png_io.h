// PNG pictures in and out, as 8-bit RGBA.
//
// Every PNG colour type and bit depth, interlaced or not, is read as 8-bit
// RGBA through libpng's own transforms: palettes and grey expanded to RGB,
// 16-bit samples scaled to 8 bits, tRNS turned into alpha, and alpha 255
// where the file has none.  No gamma correction and no background
// composition: the samples are taken as they are stored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "options.h"

namespace orbimconv {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    // Four bytes per pixel (red, green, blue, alpha), row by row.
    std::unique_ptr<unsigned char[]> rgba;
};

// Reads `path`; a picture with a side above `maxSide` (at most Orbim::kMaxSide)
// is refused before its pixels are read.  On failure `error` says why.
bool ReadPng(const std::string& path, unsigned maxSide, Picture* out, std::string* error);

// An 8-bit RGBA PNG of the picture.
bool EncodePng(const Picture& picture, std::vector<unsigned char>* out, std::string* error);

}  // namespace orbimconv
