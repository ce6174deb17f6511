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

}  // namespace Orbim
