// The colour histogram the quality processor chooses its palettes over
// (internal to the library).
//
// Lloyd passes over the texels of a large picture would take too long, so
// they run over cells of 6 bits per channel (a picture has at most 262,144 of
// them, photographs some thousands): fine enough that a cell's texels, four
// values wide per channel, nearly always share their nearest palette entry,
// where the handheld's 5-bit grid, eight wide, splits texels between entries
// once a palette is small against the picture's spread.  A cell keeps the sums
// of its texels' 8-bit channel values besides their count, so the squared
// error of showing all of them as one colour is known exactly:
//     sum of (x - p)^2  =  n p^2 - 2 p sum(x) + sum(x^2).
// The histogram also keeps the distinct 15-bit colours that show its texels
// best (NearestLevel per channel): a picture of no more of them than the
// palette has entries gets each texel's best colour from them.
#pragma once

#include <cstdint>
#include <vector>

#include "shown_colors.h"

namespace Orbim {

constexpr unsigned int kColorCodes = 1u << (3 * kChannelBits);

// A 15-bit colour code of the 5-bit grid: red in the top five bits.
inline unsigned int CodeChannel(unsigned int code, unsigned int channel)
{
    return code >> ((2 - channel) * kChannelBits) & (kChannelLevels - 1);
}
inline unsigned int CodeFromChannels(const unsigned int (&channels)[3])
{
    return channels[0] << (2 * kChannelBits) | channels[1] << kChannelBits | channels[2];
}
// The code whose shown colour is nearest to an 8-bit colour.
inline unsigned int CodeOf(unsigned char red, unsigned char green, unsigned char blue)
{
    const unsigned int levels[3] = {NearestLevel(red), NearestLevel(green), NearestLevel(blue)};
    return CodeFromChannels(levels);
}

struct HistogramCell {
    unsigned int key;  // the cell's top six bits per channel, red first
    uint64_t count;
    uint64_t sum[3];  // red, green, blue

    double Mean(unsigned int channel) const { return double(sum[channel]) / double(count); }
};

class ColorHistogram {
public:
    // Counts every texel whose alpha reaches `threshold`, or every texel when
    // `alpha` is null.
    ColorHistogram(const unsigned char* const channels[3], unsigned int texels,
                   const unsigned char* alpha, unsigned char threshold);

    // The cells that hold texels, in key order.
    const std::vector<HistogramCell>& Cells() const { return m_cells; }
    // The counted texels' best 15-bit colours, each once, in code order.
    const std::vector<unsigned int>& BestCodes() const { return m_bestCodes; }
    // The sum of every counted texel's squared channel values.
    uint64_t SumOfSquares() const { return m_sumOfSquares; }

private:
    std::vector<HistogramCell> m_cells;
    std::vector<unsigned int> m_bestCodes;
    uint64_t m_sumOfSquares = 0;
};

// The squared error of showing a cell's texels as the colour of `code`,
// without the cell's constant sum of squares (see ColorHistogram).
inline int64_t CellErrorBeyondSquares(const HistogramCell& cell, unsigned int code)
{
    int64_t error = 0;
    for (unsigned int c = 0; c < 3; ++c) {
        const int64_t p = ShownLevel(CodeChannel(code, c));
        error += int64_t(cell.count) * p * p - 2 * p * int64_t(cell.sum[c]);
    }
    return error;
}

// The 5-bit value whose shown level is nearest to `mean`, the lower on a tie.
unsigned int NearestMeanLevel(double mean);

}  // namespace Orbim
