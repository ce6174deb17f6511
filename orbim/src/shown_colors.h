// What the handheld shows for the values a texture stores (internal to the
// library): the error a conversion should minimise is measured on these.
#pragma once

namespace Orbim {

constexpr unsigned int kChannelBits = 5;
constexpr unsigned int kChannelLevels = 1u << kChannelBits;

// The 8-bit value shown for a 5-bit channel value: the five bits, the highest
// of them repeated below.
inline unsigned char ShownLevel(unsigned int code)
{
    return static_cast<unsigned char>(code << 3 | code >> 2);
}

// An 8-bit channel value as the screen shows it: only its top five bits count.
inline unsigned char ShownChannel(unsigned char value) { return ShownLevel(value >> 3); }

// The 5-bit value whose shown level is nearest to an 8-bit one (the lower on
// a tie): what an entry of its own would best store for it.  Not always its
// top five bits: 7 is shown best as 8, level 1.
inline unsigned int NearestLevel(unsigned char value)
{
    // The shown level of a value's top five bits lies up to 7 above or below
    // it, so the answer is one of three levels.
    const unsigned int top = value >> 3;
    unsigned int best = top > 0 ? top - 1 : top;
    for (unsigned int level = best + 1; level <= top + 1 && level < kChannelLevels; ++level) {
        const int distance = value - ShownLevel(level), bestDistance = value - ShownLevel(best);
        if (distance * distance < bestDistance * bestDistance) best = level;
    }
    return best;
}

// The alpha shown for the alpha field `bits` of a TYPE_A3I5 or TYPE_A5I3
// texel whose largest value is `levels` (7 or 31): the field spread over
// 0..255, rounded.  Its top bits are the field again, so storing this value
// in an alpha image writes the same field.
inline unsigned char ShownAlpha(unsigned int bits, unsigned int levels)
{
    return static_cast<unsigned char>((bits * 255 + levels / 2) / levels);
}

}  // namespace Orbim
