// The histogram of a picture's 15-bit colours (internal to the library).
//
// A picture has at most 32,768 colours at the handheld's 5 bits per channel,
// so the quality processor chooses its palette over these cells instead of
// over the texels.  A texel counts in the cell of the 5-bit colour that shows
// it best (NearestLevel per channel): a picture of no more cells than the
// palette has entries then gets each texel's best colour.  A cell keeps the sums of its texels'
// 8-bit channel values besides their count, so the squared error of showing all of them as one
// colour is known exactly:  sum of (x - p)^2  =  n p^2 - 2 p sum(x) + sum(x^2).
#pragma once

#include <cstdint>
#include <vector>

#include "shown_colors.h"

namespace Orbim {

constexpr unsigned int kColorCodes = 1u << (3 * kChannelBits);

// A 15-bit colour code: red in the top five bits, blue in the lowest.
inline unsigned int CodeOf(unsigned char red, unsigned char green, unsigned char blue)
{
    return NearestLevel(red) << (2 * kChannelBits) | NearestLevel(green) << kChannelBits |
           NearestLevel(blue);
}
inline unsigned int CodeChannel(unsigned int code, unsigned int channel)
{
    return code >> ((2 - channel) * kChannelBits) & (kChannelLevels - 1);
}
inline unsigned int CodeFromChannels(const unsigned int (&channels)[3])
{
    return channels[0] << (2 * kChannelBits) | channels[1] << kChannelBits | channels[2];
}

struct HistogramCell {
    unsigned int code;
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

    // The cells that hold texels, in code order.
    const std::vector<HistogramCell>& Cells() const { return m_cells; }
    // The sum of every counted texel's squared channel values.
    uint64_t SumOfSquares() const { return m_sumOfSquares; }

private:
    std::vector<HistogramCell> m_cells;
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
