// The 15-bit colour histogram; see color_histogram.h.

#include "color_histogram.h"

#include <cmath>

namespace Orbim {

ColorHistogram::ColorHistogram(const unsigned char* const channels[3], unsigned int texels,
                               const unsigned char* alpha, unsigned char threshold)
{
    std::vector<HistogramCell> all(kColorCodes, HistogramCell{0, 0, {0, 0, 0}});
    for (unsigned int i = 0; i < texels; ++i) {
        if (alpha != nullptr && alpha[i] < threshold) continue;
        const unsigned char r = channels[0][i], g = channels[1][i], b = channels[2][i];
        HistogramCell& cell = all[CodeOf(r, g, b)];
        ++cell.count;
        cell.sum[0] += r;
        cell.sum[1] += g;
        cell.sum[2] += b;
        m_sumOfSquares += unsigned(r * r) + unsigned(g * g) + unsigned(b * b);
    }
    for (unsigned int code = 0; code < kColorCodes; ++code) {
        if (all[code].count == 0) continue;
        all[code].code = code;
        m_cells.push_back(all[code]);
    }
}

unsigned int NearestMeanLevel(double mean)
{
    unsigned int best = 0;
    double bestDistance = INFINITY;
    for (unsigned int level = 0; level < kChannelLevels; ++level) {
        const double d = std::fabs(ShownLevel(level) - mean);
        if (d < bestDistance) bestDistance = d, best = level;
    }
    return best;
}

}  // namespace Orbim
