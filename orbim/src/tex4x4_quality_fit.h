// The refining 4x4-texel encoder's first step: for one block, the colours
// of each palette mode that show its texels with the least squared error.
//
// Errors are measured as the hardware shows a block: stored colours keep
// five bits per channel, and the mixed colours of the two-colour modes are
// formed from the stored five-bit values and cut to five bits again (see
// ShowBlockColors).  The error is the plain sum of squared 8-bit channel
// differences over the block's opaque texels, the measure a picture's PSNR
// is taken with.
#pragma once

#include <cstdint>

#include "shown_colors.h"
#include "tex4x4_colors.h"

namespace Orbim::Tex4x4 {

// A colour of five bits per channel, as the palette stores it.
struct Color5 {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Color5&) const = default;
};

inline Rgb Shown(Color5 c) { return {ShownLevel(c.r), ShownLevel(c.g), ShownLevel(c.b)}; }
// The colour of five-bit values whose shown colour is nearest to `c`.
inline Color5 FiveOf(Rgb c)
{
    return {uint8_t(NearestLevel(c.r)), uint8_t(NearestLevel(c.g)), uint8_t(NearestLevel(c.b))};
}

// A block's texels as the encoder reads them: colours row by row and which
// of them are opaque.  A block with a transparent texel can only take the
// modes that keep index 3 transparent (0 and 1).
struct QualityBlock {
    uint8_t channel[3][kBlockTexels];  // red, green, blue; one plane each for the error loops
    uint16_t opaque = 0;               // bit t: texel t is opaque
    bool transparent() const { return opaque != 0xFFFF; }
    Rgb Color(unsigned t) const { return {channel[0][t], channel[1][t], channel[2][t]}; }
    void SetColor(unsigned t, Rgb c)
    {
        channel[0][t] = c.r, channel[1][t] = c.g, channel[2][t] = c.b;
    }
};

// The colours a mode shows from its stored colours, and how many of them a
// texel may take (3 in the modes whose index 3 is transparent).
struct ShownColors {
    Rgb color[kBlockColors];
    unsigned count = 0;
};
ShownColors ShowBlockColors(unsigned mode, const Color5* stored);

// The squared error of the block's opaque texels, each taking the nearest
// shown colour (the first among equals); `indexes`, when given, receives
// each texel's index.
uint32_t BlockError(const QualityBlock& block, const ShownColors& shown,
                    uint8_t* indexes = nullptr);

// A block's colours in one mode: two stored colours (modes 1 and 3) or
// four (modes 0 and 2, where mode 0 leaves the fourth unused).
struct ModeFit {
    Color5 stored[kBlockColors];
    uint8_t mode = 0;
    uint32_t error = 0;
};

// The best two-colour fit (mode 1 for a block with transparent texels, else
// mode 3 or, where it shows the block better, mode 1) and the best
// four-colour fit (mode 2, or mode 0 with transparent texels).  The four-colour fit starts,
// among others, from the two-colour fit's shown colours, so its error is
// never larger.  `seed`, when given, is one more start for the four-colour
// fit (the colours another conversion chose for the block).
struct BlockFits {
    ModeFit two, four;
};
BlockFits FitBlock(const QualityBlock& block, const Color5* seed = nullptr);

}  // namespace Orbim::Tex4x4
