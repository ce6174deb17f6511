// Gives every texel of a picture its palette entry, and on the two alpha
// types its alpha level, as the quality processor does (internal to the
// library).
//
// Each texel takes the entry whose shown colour is nearest (plain squared RGB
// distance; the lowest index on a tie) and the nearest shown alpha level.
// With a dithering strength above 0 the error of each choice, scaled by the
// strength (at 1, 7/8 of it is passed on), is spread Floyd-Steinberg fashion
// (7/16 ahead, 3/16, 5/16 and 1/16 on the next row) along serpentine rows:
// left to right on even rows, right to left on odd ones, so the error does
// not drift to one side; what a texel receives is limited to 64 per channel.
// A transparent texel neither takes error nor passes its own on; it takes
// index 0 when transparency made it so.  The work is in whole numbers, so the
// result is the same everywhere.  Without diffusion, bands of rows go to the
// conversion's threads (WorkerThreads); with it, the rows run in order.
#pragma once

#include "orbim/color_palette.h"

namespace Orbim {

struct DiffusionPicture {
    unsigned int width, height;
    const unsigned char* channels[3];  // red, green, blue
    // The alpha of every texel; read only when alphaLevels is not 0.
    const unsigned char* alpha;
};

struct DiffusionTarget {
    // The palette as the hardware shows it, and the entry no texel may take
    // (-1: none).
    const CColorPalette* shown;
    int exclude;
    // With transparency on, the plane that decides it: below 128 is
    // transparent and gets index 0.  Null when every texel is opaque.
    const unsigned char* transparency;
    // The largest alpha level of the type (7 or 31), or 0 without an alpha
    // field; alpha 0 texels are transparent on such a type.
    unsigned int alphaLevels;
    // 0 (nearest only) to 1.
    float strength;
};

// Writes one index per texel and, when the type has an alpha field, the
// shown value of each texel's alpha level to `alphaOut` (which may be the
// picture's alpha plane itself).
void DiffuseToPalette(const DiffusionPicture& picture, const DiffusionTarget& target,
                      unsigned char* indexes, unsigned char* alphaOut);

}  // namespace Orbim
