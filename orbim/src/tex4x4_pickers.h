// Choosing the colours of one 4x4 block.  The input is the block's colour
// list: its opaque texels in row order, cut to 5 bits per channel, duplicates
// kept so that a frequent colour weighs more.  A block with fewer than three
// distinct colours keeps them; otherwise one of the pickers below chooses two,
// three or four of them.
#pragma once

#include "tex4x4_colors.h"

namespace Orbim::Tex4x4 {

// Block alpha values: what the compression counts as opaque or transparent.
constexpr uint8_t kOpaque = 255, kTransparent = 0, kOpaqueFrom = 128;

// One block's texels row by row, with the block alpha.
struct BlockTexels {
    Rgb color[kBlockTexels];
    uint8_t alpha[kBlockTexels];
};

// Makes the texels of the key colour transparent, all others opaque; true if
// some texel is transparent.
bool MarkKeyColor(BlockTexels* block, Rgb key);
// Makes the texels whose alpha value is below `threshold` transparent, all
// others opaque; `alpha` holds the block's values row by row.  True if some
// texel is transparent.
bool MarkAlphaBelow(BlockTexels* block, const uint8_t* alpha, uint8_t threshold);
// The block's colour list: its opaque texels' colours, cut to 5 bits.
unsigned CollectColorList(const BlockTexels& block, Rgb* list);

struct BlockPalette {
    Rgb color[kBlockColors];
    unsigned count = 0;
};

// The distinct colours of a colour list in first-seen order, each with the
// number of list entries that have it, and the distinct colour of each entry.
struct DistinctColors {
    Rgb color[kBlockTexels];
    unsigned weight[kBlockTexels];
    uint8_t of[kBlockTexels];
    unsigned count = 0;
};
DistinctColors FindDistinctColors(const Rgb* list, unsigned count);

// The order in which a block keeps up to four distinct colours: brightest,
// darkest, then the rest from bright to dark; with transparent texels a fourth
// colour has no room and is dropped.
BlockPalette PlaceFewColors(const Rgb* distinct, unsigned count, bool transparent);

// Colours picked by rank in luminance order: brightest and darkest, plus the
// median (with transparent texels) or the colours at a third and two thirds.
BlockPalette PickHiLow(const Rgb* list, unsigned count, bool transparent, bool linear);

// The choice of two, three or four list colours that represents the whole list
// with the smallest error; see tex4x4_search.cpp.
BlockPalette PickRoundRobin(const Rgb* list, unsigned count, bool transparent, bool linear);

// The block's palette from its colour list, by the chosen algorithm:
// 0 ranks, 1 ranks linear, 2 search, 3 and above search linear.
BlockPalette PickBlockColors(const Rgb* list, unsigned count, bool transparent, unsigned algorithm);

}  // namespace Orbim::Tex4x4
