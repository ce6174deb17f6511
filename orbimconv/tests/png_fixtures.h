// PNG files for the orbimconv tests, written with libpng in any colour type,
// bit depth and interlacing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct PngLayout {
    int colorType;  // PNG_COLOR_TYPE_*
    int bitDepth;
    bool interlaced = false;
    std::vector<uint8_t> palette = {};     // RGB triples, for PNG_COLOR_TYPE_PALETTE
    std::vector<uint8_t> trnsAlpha = {};   // tRNS of a palette: alpha per entry
    std::vector<uint16_t> trnsColor = {};  // tRNS of grey (1 value) or RGB (3 values)
};

// `samples` holds the rows exactly as the file stores them, packed.
void WritePng(const std::string& path, unsigned width, unsigned height, const PngLayout& layout,
              const std::vector<uint8_t>& samples);

// An 8-bit RGBA file.
void WriteRgbaPng(const std::string& path, unsigned width, unsigned height,
                  const std::vector<uint8_t>& rgba);

// A picture with smooth colour, a few flat areas, a key colour (255, 0, 255)
// in one corner and alpha from 0 to 255: every conversion path has work to do.
std::vector<uint8_t> TestPicture(unsigned width, unsigned height);

}  // namespace fixtures
