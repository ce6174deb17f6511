// The colours the handheld derives from the two stored colours of a 4x4-texel
// block (internal to the library).  Per 8-bit channel, integer shifts.
#pragma once

namespace Orbim {

// The average, used by blocks that keep index 3 transparent.
inline unsigned char MixHalf(unsigned char a, unsigned char b)
{
    return static_cast<unsigned char>((a + b) >> 1);
}

// 5/8 of `a` plus 3/8 of `b`, used twice (both ways) by opaque two-colour blocks.
inline unsigned char MixFiveThree(unsigned char a, unsigned char b)
{
    return static_cast<unsigned char>((5 * a + 3 * b) >> 3);
}

// How many of a 4x4-texel block's four colours each palette mode stores in the
// palette, from the block's address on; the others are mixed by
// MixBlockColours, except index 3 of modes 0 and 1, which is transparent.
constexpr unsigned int kStoredBlockColours[] = {3, 2, 4, 2};

// The colours modes 1 and 3 mix from a block's two stored ones, given in
// colours[0] and colours[1]; `Colour` has red, green and blue channels.
template <class Colour>
void MixBlockColours(unsigned int mode, Colour* colours)
{
    auto mix = [](Colour a, Colour b, unsigned char (*channel)(unsigned char, unsigned char)) {
        return Colour{channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue)};
    };
    if (mode == 1) colours[2] = mix(colours[0], colours[1], MixHalf);
    if (mode == 3) {
        colours[2] = mix(colours[0], colours[1], MixFiveThree);
        colours[3] = mix(colours[1], colours[0], MixFiveThree);
    }
}

}  // namespace Orbim
