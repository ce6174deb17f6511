// Orbim: the Xtf texture data decoder, the inverse of CXtf::Write.
//
// CXtfDecoder turns the three blocks Write produces back into the picture the
// handheld's 3D hardware shows, as a direct texture: a tool can preview a
// conversion or measure its error from the very bytes it stores.
//
// The blocks say nothing of their texture's type and size, nor whether its
// palette conversion ran with transparency; a tFormat gives them.  Decoding
// follows the hardware:
//  - Colour words give 5-bit channels c, which enter any arithmetic as the
//    8-bit value c << 3; a 4x4-texel block forms its four colours from them by
//    its palette mode (stored colours, their average, or their 5:3 and 3:5
//    mixes).  Each resulting channel value v is shown as (c << 3) | (c >> 2)
//    with c = v >> 3, the 5-bit value stretched over the 8-bit range.
//  - Transparent texels are red, green, blue and alpha 0: index 0 of
//    TYPE_PALETTE4, TYPE_PALETTE16 and TYPE_PALETTE256 when the conversion
//    used transparency, index 3 of a 4x4-texel block in modes 0 and 1, a
//    direct texel with bit 15 clear, and any texel whose alpha is 0.
//  - The alpha bits a of TYPE_A3I5 and TYPE_A5I3 become round(a * 255 / 7)
//    and round(a * 255 / 31); every other texel has alpha 255.
#pragma once

#include "orbim/export.h"
#include "orbim/texture.h"
#include "orbim/xtf.h"

namespace Orbim {

class ORBIM_API CXtfDecoder {
public:
    // What the blocks do not record.
    struct tFormat {
        CTexture::tType type;
        // The size of the texture as written (after any alignment).
        unsigned short width;
        unsigned short height;
        // The palette conversion ran with transparency on: index 0 of the
        // three plain palette types is transparent.
        bool bTransparency;
    };

    CXtfDecoder() = default;
    virtual ~CXtfDecoder();

    // Makes `out` a TYPE_DIRECT texture of the format's size holding the shown
    // colours and alphas.  False, with `out` cleared, for a type without
    // texture data, a side of 0, a 4x4-texel size that is not a multiple of 4,
    // a block the type needs that is missing or smaller than Write makes it,
    // or a texel that refers to a palette entry past the palette block.
    bool Read(CTexture* out, const CXtf::tMemory* memory, const tFormat* format) const;
};

}  // namespace Orbim
