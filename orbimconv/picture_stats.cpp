/*
 * Measures the decoded texture against the input picture by summing squared channel differences,
 * with colour and alpha kept apart until each sum becomes decibels. It also copies a decoded
 * texture into a Picture that owns its pixels.
 */
#include "picture_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orbimconv {
namespace {

constexpr double kPeak = 255.0;
constexpr unsigned kChannels = 4;

struct SquaredError {
    double sum = 0;
    double samples = 0;
    void Add(int a, int b)
    {
        sum += double(a - b) * (a - b);
        ++samples;
    }
    double Decibels() const
    {
        // Also covers the case of no samples, such as a fully transparent picture, and prevents a
        // division by zero. One sample off by 255 gives 10 * log10(1) = 0 dB.
        if (sum == 0) return std::numeric_limits<double>::infinity();
        return 10.0 * std::log10(kPeak * kPeak * samples / sum);
    }
};

}  // namespace

Psnr ComparePictures(const Picture& input, const Orbim::DecodedPicture& shown)
{
    SquaredError rgb, transparency;
    for (unsigned y = 0; y < input.height; ++y) {
        for (unsigned x = 0; x < input.width; ++x) {
            // Each side uses its own row width, as padding can make `shown` wider; it must be at
            // least as large as `input`. With widths 5 and 8, row 1 starts at bytes 20 and 32.
            const unsigned char* in = input.rgba.get() + (size_t(y) * input.width + x) * kChannels;
            const unsigned char* out = shown.rgba.data() + (size_t(y) * shown.width + x) * kChannels;
            transparency.Add(in[3], out[3]);
            if (in[3] == 0 || out[3] == 0) continue;
            for (unsigned c = 0; c < 3; ++c) rgb.Add(in[c], out[c]);
        }
    }
    return {rgb.Decibels(), transparency.Decibels()};
}

Picture ToPicture(const Orbim::DecodedPicture& shown)
{
    Picture picture;
    picture.width = shown.width;
    picture.height = shown.height;
    picture.rgba.reset(new unsigned char[shown.rgba.size()]);
    std::copy(shown.rgba.begin(), shown.rgba.end(), picture.rgba.get());
    return picture;
}

}  // namespace orbimconv
