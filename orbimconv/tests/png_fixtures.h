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

// One chunk of a PNG made by hand, for files libpng's writer would never make:
// a declared length beyond the data makes the file end inside the chunk.
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    uint32_t declaredLength = kSameAsData;
    bool badCrc = false;
    static constexpr uint32_t kSameAsData = ~uint32_t(0);
};

// The signature and the chunks, each with its length and CRC.
std::vector<uint8_t> CraftedPng(const std::vector<PngChunk>& chunks);
// The data of an IHDR chunk (8-bit RGBA unless told otherwise).
std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth = 8,
                              uint8_t colorType = 6);

// A picture with smooth colour, a few flat areas, a key colour (255, 0, 255)
// in one corner and alpha from 0 to 255: every conversion path has work to do.
std::vector<uint8_t> TestPicture(unsigned width, unsigned height);

}  // namespace fixtures
