// The steps both palette encoders share (internal to the library): which
// texels are transparent, the key colour's entry 0, and the caller's fixed
// palette.  The exact conversion and the quality processor take them from
// here, so the two agree on every texel's transparency.
#pragma once

#include "orbim/color_palette.h"
#include "orbim/color_processor.h"
#include "orbim/image.h"
#include "orbim/texture.h"

namespace Orbim {

constexpr unsigned char kOpaqueThreshold = 128;

// The three colour planes of a picture and its number of texels.
struct PlaneView {
    const unsigned char* red;
    const unsigned char* green;
    const unsigned char* blue;
    unsigned int texels;

    explicit PlaneView(const CDirectColorImage& image)
        : red(image.GetRedChannel().GetpData()),
          green(image.GetGreenChannel().GetpData()),
          blue(image.GetBlueChannel().GetpData()),
          texels(image.GetNumber())
    {
    }
};

// The alpha plane of the picture, or null when there is none of its size:
// such a picture counts as opaque.
const unsigned char* AlphaPlane(const CTexture& texture);

// With transparency on, the alpha plane that decides it (below
// kOpaqueThreshold is transparent), or null when every texel counts as
// opaque.  Without the alpha image, the key colour decides: the texture's
// alpha image is rewritten from it first (0 for the key, 255 elsewhere).
// False when the key is to come from a fixed palette that has no entries.
bool PrepareTransparency(CTexture& texture, const CDefaultColorProcessor::tConvertFactor& factor,
                         const unsigned char** transparencyAlpha);

// Shifts every entry up by one, growing the palette if it has room (a full
// palette loses its last colour), and puts the key colour first.
void ReserveKeyEntry(CColorPalette& palette, unsigned int capacity, tORBRGB key);

// The caller's palette, cut to the palette size of the target type.
void UseFixedPalette(CColorPalette& palette, const CColorPalette& fixed);

// The exact conversion's palette for the picture's texels whose alpha
// reaches kOpaqueThreshold (every texel when `alpha` is null): their distinct
// 5-bit colours when they fit in palette.GetNumber() entries, else the median
// cut's picks.  The quality processor refines it as one of its seeds.
void BuildExactPalette(CColorPalette& palette, const CDirectColorImage& image,
                       const unsigned char* alpha);

// The containers a palette conversion reads are whole: the picture, an alpha
// image that is absent or intact, and the palette made for it.
bool PaletteInputsIntact(const CTexture& texture);

}  // namespace Orbim
