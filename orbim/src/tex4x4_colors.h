// The colour arithmetic that every step of the 4x4-texel compression shares:
// the weighted colour distance, luminance order, the handheld's 5-bit channel
// form and the colours it derives from a two-colour block palette.  All of it
// works on plain colour arrays so that the block algorithms can be tested
// without textures.
#pragma once

#include <cstdint>

#include "color_mix.h"
#include "nearest_color.h"

namespace Orbim::Tex4x4 {

// A block is 4 x 4 texels; its palette holds at most four colours.
constexpr unsigned kBlockTexels = 16;
constexpr unsigned kBlockColors = 4;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The weighted squared distance of the nearest-colour search.  The largest
// value, black to white, is 292742550: it fits 32 bits, and so does the sum of
// fourteen of them (a block's error, where at least two colours are exact).
inline uint32_t ColorDistance(Rgb a, Rgb b)
{
    return Orbim::ColorDistance(a.r, a.g, a.b, b.r, b.g, b.b);
}

// A channel cut to its top five bits, the freed low bits refilled from the
// top: the value the handheld shows for it.
inline uint8_t ToFiveBits(uint8_t v) { return uint8_t((v & 0xF8) | (v >> 5)); }
inline Rgb ToFiveBits(Rgb c) { return {ToFiveBits(c.r), ToFiveBits(c.g), ToFiveBits(c.b)}; }

// Orders at most one block's colours brightest first by the same selection
// sort as the palette's own luminance sort.  That sort exchanges entries, so
// colours of equal luminance do not keep their order; which colour lands where
// is part of the result, so no other sort may be used here.
void SortByLuminance(Rgb* colors, unsigned count);

// Fills entries 2 (and 3) of a palette whose first two entries are stored:
// their average for a block with transparent texels, otherwise the two mixes
// 5:3 and 3:5.  Returns the new number of entries.
inline unsigned ExpandLinear(Rgb* palette, bool transparent)
{
    const Rgb e0 = palette[0], e1 = palette[1];
    if (transparent) {
        palette[2] = {MixHalf(e0.r, e1.r), MixHalf(e0.g, e1.g), MixHalf(e0.b, e1.b)};
        return 3;
    }
    palette[2] = {MixFiveThree(e0.r, e1.r), MixFiveThree(e0.g, e1.g), MixFiveThree(e0.b, e1.b)};
    palette[3] = {MixFiveThree(e1.r, e0.r), MixFiveThree(e1.g, e0.g), MixFiveThree(e1.b, e0.b)};
    return 4;
}

}  // namespace Orbim::Tex4x4
