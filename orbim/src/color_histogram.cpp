// The colour histogram; see color_histogram.h.

#include "color_histogram.h"

#include <cmath>

namespace Orbim {

namespace {

// Three 6-bit channels give 18-bit keys, 262,144 of them. kNoCell marks a key without a cell and
// cannot equal a position in m_cells, which stays below that number.
constexpr unsigned int kCellBits = 6;
constexpr unsigned int kCellKeys = 1u << (3 * kCellBits);
constexpr unsigned int kNoCell = ~0u;

// Keeps the top six bits of each channel: (255, 4, 3) becomes 63, 1 and 0, so the key is 63 * 4096
// + 64 = 258112.
unsigned int CellKey(unsigned char red, unsigned char green, unsigned char blue)
{
    constexpr unsigned int kDrop = 8 - kCellBits;
    return (red >> kDrop) << (2 * kCellBits) | (green >> kDrop) << kCellBits | blue >> kDrop;
}

}  // namespace

ColorHistogram::ColorHistogram(const unsigned char* const channels[3], unsigned int texels,
                               const unsigned char* alpha, unsigned char threshold)
{
    std::vector<unsigned int> cellOfKey(kCellKeys, kNoCell);
    std::vector<bool> bestSeen(kColorCodes, false);
    for (unsigned int i = 0; i < texels; ++i) {
        // An alpha equal to the threshold still counts.
        if (alpha != nullptr && alpha[i] < threshold) continue;
        const unsigned char r = channels[0][i], g = channels[1][i], b = channels[2][i];
        const unsigned int key = CellKey(r, g, b);
        if (cellOfKey[key] == kNoCell) {
            cellOfKey[key] = unsigned(m_cells.size());
            m_cells.push_back({key, 0, {0, 0, 0}});
        }
        // Looked up after the push_back, which may move the cells in memory.
        HistogramCell& cell = m_cells[cellOfKey[key]];
        ++cell.count;
        cell.sum[0] += r;
        cell.sum[1] += g;
        cell.sum[2] += b;
        // One texel adds at most 3 * 255 * 255 = 195075, so only the running total needs 64 bits.
        m_sumOfSquares += unsigned(r * r) + unsigned(g * g) + unsigned(b * b);
        bestSeen[CodeOf(r, g, b)] = true;
    }
    // Key order, so that the cells do not depend on the texels' order.
    std::vector<HistogramCell> ordered;
    ordered.reserve(m_cells.size());
    for (unsigned int key = 0; key < kCellKeys; ++key) {
        if (cellOfKey[key] != kNoCell) ordered.push_back(m_cells[cellOfKey[key]]);
    }
    m_cells = std::move(ordered);
    // Scanning the flags upwards yields each code once and already sorted.
    for (unsigned int code = 0; code < kColorCodes; ++code) {
        if (bestSeen[code]) m_bestCodes.push_back(code);
    }
}

// Tries every level; the strict comparison keeps the lower one on a tie.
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
