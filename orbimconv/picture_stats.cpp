/*
 * Measures how far a converted texture is from its source picture, counts the colours shown in a
 * direct texel block, and turns a texture back into RGBA bytes. The comparison walks the input's
 * area and gathers squared differences in two accumulators, one for colour and one for alpha,
 * which become decibels at the end. The functions share no state and only read the texture.
 */
#include "picture_stats.h"

#include <cmath>
#include <limits>
#include <vector>

namespace orbimconv {
namespace {

constexpr double kPeak = 255.0;
constexpr unsigned kChannels = 4;
constexpr unsigned kColorWords = 1u << 15;
constexpr unsigned kShownBit = 0x8000;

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
        // A zero sum means equal samples or no samples, as when every texel is skipped for the
        // colour; returning here avoids the division by zero.
        if (sum == 0) return std::numeric_limits<double>::infinity();
        // With each sample off by 1, sum equals samples and the result is 10 log10(65025), about
        // 48.13 dB.
        return 10.0 * std::log10(kPeak * kPeak * samples / sum);
    }
};

}  // namespace

Psnr ComparePictures(const Picture& input, const Orbim::CTexture& shown)
{
    const Orbim::CDirectColorImage& image = shown.GetDirectColorImage();
    const unsigned char* red = image.GetRedChannel().GetpData();
    const unsigned char* green = image.GetGreenChannel().GetpData();
    const unsigned char* blue = image.GetBlueChannel().GetpData();
    const unsigned char* alpha = shown.GetAlphaImage().GetAlphaChannel().GetpData();
    SquaredError rgb, transparency;
    for (unsigned y = 0; y < input.height; ++y) {
        for (unsigned x = 0; x < input.width; ++x) {
            const unsigned char* in = input.rgba.get() + (size_t(y) * input.width + x) * kChannels;
            // The texture may be wider than the input, so it has its own row stride: with widths
            // 12 and 10, the second row starts at 12 here and at 10 in the input.
            const size_t n = size_t(y) * image.GetWidth() + x;
            transparency.Add(in[3], alpha[n]);
            if (in[3] == 0 || alpha[n] == 0) continue;
            rgb.Add(in[0], red[n]);
            rgb.Add(in[1], green[n]);
            rgb.Add(in[2], blue[n]);
        }
    }
    return {rgb.Decibels(), transparency.Decibels()};
}

unsigned CountDirectColors(const unsigned char* texels, unsigned byteSize)
{
    std::vector<bool> seen(kColorWords);
    unsigned count = 0;
    for (unsigned i = 0; i + 1 < byteSize; i += 2) {
        // The low byte comes first: 1F FC gives 0xFC1F, which is shown and counted as colour
        // 0x7C1F.
        const unsigned word = texels[i] | texels[i + 1] << 8;
        if (!(word & kShownBit) || seen[word & (kColorWords - 1)]) continue;
        seen[word & (kColorWords - 1)] = true;
        ++count;
    }
    return count;
}

Picture ToPicture(const Orbim::CTexture& shown)
{
    const Orbim::CDirectColorImage& image = shown.GetDirectColorImage();
    Picture picture;
    picture.width = image.GetWidth();
    picture.height = image.GetHeight();
    const size_t texels = size_t(picture.width) * picture.height;
    picture.rgba.reset(new unsigned char[texels * kChannels]);
    for (size_t n = 0; n < texels; ++n) {
        unsigned char* out = picture.rgba.get() + n * kChannels;
        out[0] = image.GetRedChannel()[unsigned(n)];
        out[1] = image.GetGreenChannel()[unsigned(n)];
        out[2] = image.GetBlueChannel()[unsigned(n)];
        out[3] = shown.GetAlphaImage().GetAlphaChannel()[unsigned(n)];
    }
    return picture;
}

}  // namespace orbimconv
