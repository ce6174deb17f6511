// The quality processor's palette steps over the colour histogram: each
// texel's best grid colour, and the Lloyd refinement, which never ends with
// more error than its seed and bounds the error of the texels themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "color_histogram.h"
#include "palette_refinement.h"
#include "shown_colors.h"
#include "variance_cut.h"

using namespace Orbim;

namespace {

struct Texels {
    std::vector<unsigned char> red, green, blue;
};

Texels Random(unsigned count, unsigned spread, unsigned seed)
{
    std::mt19937 random(seed);
    Texels t;
    for (unsigned i = 0; i < count; ++i) {
        // Clusters of colours around a few centres, as pictures have.
        const unsigned centre = random() % 5;
        t.red.push_back(static_cast<unsigned char>(centre * 50 + random() % spread));
        t.green.push_back(static_cast<unsigned char>(centre * 30 + random() % spread));
        t.blue.push_back(static_cast<unsigned char>(250 - centre * 40 - random() % spread));
    }
    return t;
}

ColorHistogram HistogramOf(const Texels& t)
{
    const unsigned char* channels[3] = {t.red.data(), t.green.data(), t.blue.data()};
    return ColorHistogram(channels, unsigned(t.red.size()), nullptr, 0);
}

// The error of each texel shown in the colour its cell went to, the literal way.
int64_t TexelError(const Texels& t, const std::vector<unsigned int>& codes)
{
    int64_t error = 0;
    for (size_t i = 0; i < t.red.size(); ++i) {
        const unsigned char mean[3] = {t.red[i], t.green[i], t.blue[i]};
        int64_t best = -1;
        for (unsigned int code : codes) {
            int64_t e = 0;
            for (unsigned c = 0; c < 3; ++c) {
                const int d = int(mean[c]) - ShownLevel(CodeChannel(code, c));
                e += d * d;
            }
            if (best < 0 || e < best) best = e;
        }
        error += best;
    }
    return error;
}

TEST(PaletteRefinement, NeverEndsWithMoreErrorThanItsSeed)
{
    for (unsigned entries : {4u, 8u, 16u, 32u, 256u}) {
        for (unsigned spread : {8u, 60u, 256u}) {
            const Texels texels = Random(3000, spread, entries * 7 + spread);
            const ColorHistogram histogram = HistogramOf(texels);
            const std::vector<unsigned int> seed = VarianceCutSeed(histogram.Cells(), entries);
            ASSERT_LE(seed.size(), entries);
            const PaletteFit seeded = FitPalette(histogram, seed);
            const PaletteFit refined = RefinePalette(histogram, seed);
            EXPECT_LE(refined.error, seeded.error) << entries << " " << spread;
            EXPECT_LE(refined.codes.size(), entries);
            // Every texel sits at least as close to some entry as its cell's
            // entry is: the literal error is never above the histogram's.
            EXPECT_LE(TexelError(texels, refined.codes), refined.error);
        }
    }
}

TEST(PaletteRefinement, BestCodesAreEachTexelsNearestGridColour)
{
    const Texels texels = Random(500, 12, 3);
    const ColorHistogram histogram = HistogramOf(texels);
    std::vector<unsigned int> want;
    for (size_t i = 0; i < texels.red.size(); ++i)
        want.push_back(CodeOf(texels.red[i], texels.green[i], texels.blue[i]));
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(histogram.BestCodes(), want);
    // No palette of as many colours does better.
    const std::vector<unsigned int> seed =
        VarianceCutSeed(histogram.Cells(), unsigned(want.size()));
    EXPECT_LE(TexelError(texels, want), TexelError(texels, RefinePalette(histogram, seed).codes));
}

TEST(PaletteRefinement, TexelsShowBestInTheirNearestLevel)
{
    // 7 is shown best as 8 (level 1), 4 equally as 0 or 8 (the lower wins).
    EXPECT_EQ(NearestLevel(7), 1u);
    EXPECT_EQ(NearestLevel(4), 0u);
    EXPECT_EQ(NearestLevel(255), 31u);
    EXPECT_EQ(NearestLevel(251), 30u);
    EXPECT_EQ(NearestLevel(252), 31u);
    for (unsigned v = 0; v < 256; ++v) {
        const int own = std::abs(int(v) - ShownLevel(NearestLevel(static_cast<unsigned char>(v))));
        for (unsigned level = 0; level < kChannelLevels; ++level)
            EXPECT_LE(own, std::abs(int(v) - ShownLevel(level))) << v;
    }
}

}  // namespace
