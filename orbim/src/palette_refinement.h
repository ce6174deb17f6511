// Lloyd refinement of the quality processor's palette (internal to the
// library).
//
// Each pass gives every histogram cell to the entry nearest to its mean, then
// moves every entry to the point of the 5-bit grid nearest to the mean of its
// cells, which is the grid point with the least squared error for them (the
// error is a sum of one convex term per channel).  An entry left without
// cells, or one that lands on another's colour, moves to the mean of the
// cell with the largest error that no entry shows yet.  The passes stop when
// the error no longer falls; the palette with the least error is kept, so
// the result is never worse than the seed.
#pragma once

#include <cstdint>
#include <vector>

#include "color_histogram.h"

namespace Orbim {

struct PaletteFit {
    std::vector<unsigned int> codes;
    // The squared error of the histogram's texels shown in these colours,
    // each cell in its nearest one.
    int64_t error;
};

// The error of showing the histogram in `codes` (none: 0 when it is empty).
PaletteFit FitPalette(const ColorHistogram& histogram, std::vector<unsigned int> codes);

PaletteFit RefinePalette(const ColorHistogram& histogram, std::vector<unsigned int> seed);

}  // namespace Orbim
