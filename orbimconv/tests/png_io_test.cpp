// The PNG reader on every colour type and bit depth, interlaced or not, with
// and without tRNS: each comes out as the same 8-bit RGBA, with no gamma
// correction; and what it refuses.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <fstream>

#include "png_fixtures.h"
#include "png_io.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One row of pixels in one file format. The layout and samples go to the fixture writer, and rgba
// must hold 4 * width bytes, because the test compares exactly that many.
struct FormatCase {
    const char* name;
    fixtures::PngLayout layout;
    unsigned width;
    Bytes samples;  // one row, as stored
    Bytes rgba;     // what the reader gives
};

// Low depths are spread over the full range: 0xA0 starts with the bits 1, 0, 1 and gives 255, 0,
// 255, while the 4-bit samples 3 and 15 of 0x3F are multiplied by 17 to 51 and 255. The 16-bit
// samples repeat one byte, so 0xABAB comes out as 0xAB whether the low byte is dropped or the
// value is scaled. A pixel equal to the tRNS colour gets alpha 0. Palette byte 0x18 holds the
// indices 0, 1, 2, and entry 2, beyond the two tRNS alphas, stays opaque.
const FormatCase kFormats[] = {
    {"Grey1",
     {PNG_COLOR_TYPE_GRAY, 1},
     3,
     {0xA0},
     {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
    {"Grey4Interlaced",
     {PNG_COLOR_TYPE_GRAY, 4, true},
     2,
     {0x3F},
     {51, 51, 51, 255, 255, 255, 255, 255}},
    {"Grey8Key",
     {PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, {7}},
     2,
     {7, 8},
     {7, 7, 7, 0, 8, 8, 8, 255}},
    {"Grey16", {PNG_COLOR_TYPE_GRAY, 16}, 1, {0xAB, 0xAB}, {0xAB, 0xAB, 0xAB, 255}},
    {"GreyAlpha8", {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, 1, {90, 17}, {90, 90, 90, 17}},
    {"GreyAlpha16",
     {PNG_COLOR_TYPE_GRAY_ALPHA, 16},
     1,
     {0x12, 0x12, 0xFF, 0xFF},
     {0x12, 0x12, 0x12, 255}},
    {"Rgb8Interlaced",
     {PNG_COLOR_TYPE_RGB, 8, true},
     2,
     {1, 2, 3, 4, 5, 6},
     {1, 2, 3, 255, 4, 5, 6, 255}},
    {"Rgb16Key",
     {PNG_COLOR_TYPE_RGB, 16, false, {}, {}, {0x0101, 0x0202, 0x0303}},
     2,
     {1, 1, 2, 2, 3, 3, 9, 9, 9, 9, 9, 9},
     {1, 2, 3, 0, 9, 9, 9, 255}},
    {"Rgba8", {PNG_COLOR_TYPE_RGB_ALPHA, 8}, 1, {10, 20, 30, 40}, {10, 20, 30, 40}},
    {"Rgba16Interlaced",
     {PNG_COLOR_TYPE_RGB_ALPHA, 16, true},
     1,
     {0xCD, 0xCD, 0, 0, 0xFF, 0xFF, 0x80, 0x80},
     {0xCD, 0, 0xFF, 0x80}},
    {"Palette2WithAlpha",
     {PNG_COLOR_TYPE_PALETTE, 2, false, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}},
     3,
     {0x18},
     {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
    {"Palette8",
     {PNG_COLOR_TYPE_PALETTE, 8, false, {1, 2, 3, 4, 5, 6}},
     2,
     {1, 0},
     {4, 5, 6, 255, 1, 2, 3, 255}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class EveryPngFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(EveryPngFormat, ReadsAsEightBitRgba)
{
    const FormatCase& c = GetParam();
    // The case name keeps the files of different formats apart when tests run in parallel.
    const std::string path =
        (fs::temp_directory_path() / (std::string("orbimconv_png_") + c.name + ".png")).string();
    fixtures::WritePng(path, c.width, 1, c.layout, c.samples);
    orbimconv::Picture picture;
    std::string error;
    // Fatal on failure, because the checks below read the picture's pixels.
    ASSERT_TRUE(orbimconv::ReadPng(path, 65535, &picture, &error)) << error;
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, 1u);
    EXPECT_EQ(Bytes(picture.rgba.get(), picture.rgba.get() + 4 * c.width), c.rgba);
    fs::remove(path);
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// which binds the names in the table.
INSTANTIATE_TEST_SUITE_P(PngReader, EveryPngFormat, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PngReader, RefusesAPictureLargerThanAsked)
{
    const std::string path = (fs::temp_directory_path() / "orbimconv_png_large.png").string();
    // Only the width is over the limit of 8, so one side too long is enough for a refusal.
    fixtures::WritePng(path, 9, 2, {PNG_COLOR_TYPE_GRAY, 8}, Bytes(18, 0));
    orbimconv::Picture picture;
    std::string error;
    EXPECT_FALSE(orbimconv::ReadPng(path, 8, &picture, &error));
    EXPECT_EQ(error, "9 x 2 pixels is larger than the limit of 8 x 8");
    fs::remove(path);
}

// Hostile files: each is refused with a message saying what is wrong, before
// a pixel is decoded and without allocating what the file declares.
TEST(PngReader, RefusesHostileFilesSayingWhy)
{
    using fixtures::PngChunk;
    const Bytes idat = {0x78, 0x9C, 0x63, 0x00, 0x00};  // a zlib stream cut short
    // The two oversized pictures fail at different limits: 30000 passes libpng's own width limit
    // and is stopped by the reader's 8192, while 70000 is already refused by libpng, whose text
    // then appears in the message.
    struct Case {
        const char* what;
        std::vector<PngChunk> chunks;
        std::string error;
    } cases[] = {
        {"a bomb: 30000 x 30000 pixels in a few bytes",
         {{"IHDR", fixtures::IhdrData(30000, 30000)}, {"IDAT", idat}, {"IEND", {}}},
         "30000 x 30000 pixels is larger than the limit of 8192 x 8192"},
        {"wider than any texture",
         {{"IHDR", fixtures::IhdrData(70000, 1)}, {"IEND", {}}},
         "not a valid PNG: Invalid IHDR data (Image width exceeds user limit in IHDR)"},
        {"a huge ancillary chunk the file does not hold",
         {{"IHDR", fixtures::IhdrData(1, 1)}, {"zTXt", {'a', 0, 0}, 0x7FFFFFF0u}},
         "the file ends before the picture does (truncated PNG)"},
        {"a huge unknown chunk",
         {{"IHDR", fixtures::IhdrData(1, 1)}, {"boGs", {}, 0x7FFFFFF0u}},
         "the file ends before the picture does (truncated PNG)"},
        {"a damaged header",
         {{"IHDR", fixtures::IhdrData(1, 1), PngChunk::kSameAsData, true}, {"IEND", {}}},
         "not a valid PNG: IHDR: CRC error"},
        {"pixels missing",
         {{"IHDR", fixtures::IhdrData(4, 4)}, {"IDAT", idat}},
         "the file ends before the picture does (truncated PNG)"},
    };
    const std::string path = (fs::temp_directory_path() / "orbimconv_png_hostile.png").string();
    for (const Case& c : cases) {
        const Bytes file = fixtures::CraftedPng(c.chunks);
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before the reader opens it. Opening it also truncates what the previous case left
        // under the same name.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
        orbimconv::Picture picture;
        std::string error;
        EXPECT_FALSE(orbimconv::ReadPng(path, orbimconv::kDefaultMaxSize, &picture, &error)) << c.what;
        // The text is compared exactly, including the parts that come from libpng, so a change of
        // its wording fails here too.
        EXPECT_EQ(error, c.error) << c.what;
    }
    fs::remove(path);
}

}  // namespace
