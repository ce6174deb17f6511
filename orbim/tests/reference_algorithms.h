// Straightforward, slow implementations of the algorithms the library runs in
// a faster form.  Tests compare the two on many small inputs full of ties.
#pragma once

#include <vector>

#include "orbim/orbim.h"

namespace reference {

// The selection sort exactly as defined: for each position, the first
// smallest (or largest) byte at or after it is exchanged into it.
void SelectionSort(std::vector<unsigned char>& bytes, std::vector<unsigned int>* companion,
                   unsigned int first, unsigned int last, bool descending);

// A scan of every entry in order; the first one at the smallest distance wins.
int FindNearColor(const Orbim::CColorPalette& palette, unsigned char red, unsigned char green,
                  unsigned char blue, int exclude);

// Removes repeated colours by comparing every entry with every kept one.
Orbim::CColorPalette CutCommonColor(const Orbim::CColorPalette& palette);

// Median cut over channel arrays sorted with SelectionSort above.
void MedianCut(Orbim::CColorPalette& out, const Orbim::CColorPalette& colours);

struct PaletteConversion {
    Orbim::CColorPalette palette;
    std::vector<unsigned char> indexes;
    bool ok = true;
};

// The whole conversion of a direct picture to a palette of `capacity` entries,
// step by step with the slow algorithms and no caching.
PaletteConversion ConvertToPalette(const Orbim::CDirectColorImage& image,
                                   const Orbim::CAlphaImage& alpha,
                                   const Orbim::CDefaultColorProcessor::tConvertFactor& factor,
                                   unsigned int capacity);

}  // namespace reference
