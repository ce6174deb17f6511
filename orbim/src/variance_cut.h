// The seed of the quality processor's palette (internal to the library).
//
// All histogram cells start in one box.  The box whose cells lie farthest
// from its mean (the largest weighted squared error) is split, along the
// channel in which its cells vary most, where the two halves' errors add up
// to the least; until there are as many boxes as entries or every box holds
// one cell.  Each box gives the entry nearest to its mean on the 5-bit grid.
#pragma once

#include <vector>

#include "color_histogram.h"

namespace Orbim {

// Up to `entries` colour codes, one per box; two boxes may give one code.
std::vector<unsigned int> VarianceCutSeed(const std::vector<HistogramCell>& cells,
                                          unsigned int entries);

// The code nearest on the grid to the mean of texels with these sums.
unsigned int MeanCode(const uint64_t (&sum)[3], uint64_t count);

}  // namespace Orbim
