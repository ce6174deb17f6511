/*
 * Makes PNG input by two routes. One drives libpng's writer and throws when the file cannot be
 * created or libpng reports an error; the other assembles chunks byte by byte in memory, so that
 * lengths and checksums can be wrong on purpose. A helper supplies header data for the second
 * route, and the generated picture has the byte order the RGBA writer takes.
 */
#include "png_fixtures.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace fixtures {

void WritePng(const std::string& path, unsigned width, unsigned height, const PngLayout& layout,
              const std::vector<uint8_t>& samples)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, so this stands before the calls that write.
    if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng failed on " + path);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // An incomplete triple at the end is dropped: 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < layout.palette.size(); i += 3)
        palette.push_back({layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_color_16 key{};
    if (layout.trnsColor.size() == 1) key.gray = layout.trnsColor[0];
    if (layout.trnsColor.size() == 3)
        key.red = layout.trnsColor[0], key.green = layout.trnsColor[1],
        key.blue = layout.trnsColor[2];
    if (!layout.trnsAlpha.empty() || !layout.trnsColor.empty())
        png_set_tRNS(png, info, layout.trnsAlpha.empty() ? nullptr : layout.trnsAlpha.data(),
                     int(layout.trnsAlpha.size()), layout.trnsColor.empty() ? nullptr : &key);
    png_write_info(png, info);
    // The packed row size: 3 pixels of 1-bit grey take 1 byte. The samples must hold this many
    // bytes for each row, as the row pointers below are not checked against their size.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(height);
    for (unsigned y = 0; y < height; ++y)
        rows[y] = const_cast<uint8_t*>(samples.data()) + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteRgbaPng(const std::string& path, unsigned width, unsigned height,
                  const std::vector<uint8_t>& rgba)
{
    WritePng(path, width, height, {PNG_COLOR_TYPE_RGB_ALPHA, 8}, rgba);
}

std::vector<uint8_t> TestPicture(unsigned width, unsigned height)
{
    std::vector<uint8_t> rgba;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            // The key colour is tested first, so it wins where the two areas overlap, as at (2, 2)
            // of a 4 x 4 picture.
            const bool key = x < 3 && y < 3;
            const bool flat = x >= width / 2 && y >= height / 2;
            rgba.push_back(key ? 255 : flat ? 40 : uint8_t(x * 255 / width));
            rgba.push_back(key ? 0 : flat ? 200 : uint8_t(y * 255 / height));
            rgba.push_back(key ? 255 : flat ? 90 : uint8_t((x * 7 + y * 13) % 256));
            // Alpha follows the pixel index and ends at 255: in a 4 x 4 picture it rises by 17 a
            // pixel. The divisor needs at least two pixels.
            rgba.push_back(uint8_t((x + y * width) * 255 / (width * height - 1)));
        }
    }
    return rgba;
}

namespace {

void PutBigEndian(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

}  // namespace

std::vector<uint8_t> CraftedPng(const std::vector<PngChunk>& chunks)
{
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const PngChunk& chunk : chunks) {
        const bool whole = chunk.declaredLength == PngChunk::kSameAsData;
        PutBigEndian(&file, whole ? uint32_t(chunk.data.size()) : chunk.declaredLength);
        // An index, since the insertions may move the buffer. The CRC covers type and data but not
        // the length.
        const size_t typeAt = file.size();
        file.insert(file.end(), chunk.type.begin(), chunk.type.end());
        file.insert(file.end(), chunk.data.begin(), chunk.data.end());
        if (!whole) break;  // the file ends inside this chunk
        const uLong crc = crc32(0, file.data() + typeAt, uInt(file.size() - typeAt));
        PutBigEndian(&file, uint32_t(crc) ^ (chunk.badCrc ? 1u : 0u));
    }
    return file;
}

std::vector<uint8_t> IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType)
{
    std::vector<uint8_t> data;
    PutBigEndian(&data, width);
    PutBigEndian(&data, height);
    // The zeros are the compression, filter and interlace methods, completing the 13 bytes.
    data.insert(data.end(), {bitDepth, colorType, 0, 0, 0});
    return data;
}

}  // namespace fixtures
