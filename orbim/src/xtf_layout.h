// The bit layout of the texture data blocks the handheld's 3D hardware reads:
// colour words, the texel stream of the palette types, the per-block words of
// the 4x4-texel type and its palette index values.  Every store goes through
// an OutputBlock, which never writes past the size the caller stated; the
// decoder reads the same fields back through an InputBlock.
#pragma once

#include <cstdint>

namespace Orbim::Xtf {

// A caller's memory block.  Stores beyond its size are dropped.
struct OutputBlock {
    uint8_t* data;
    uint32_t size;
    void Or8(uint64_t offset, uint8_t value) const
    {
        if (offset < size) data[offset] |= value;
    }
    void Put16(uint64_t offset, uint16_t value) const
    {
        if (offset + 2 <= size)
            data[offset] = uint8_t(value), data[offset + 1] = uint8_t(value >> 8);
    }
    void Put32(uint64_t offset, uint32_t value) const
    {
        Put16(offset, uint16_t(value));
        Put16(offset + 2, uint16_t(value >> 16));
    }
};

// A block being decoded.  Reads beyond its size give 0; the decoder checks the
// sizes first, so that only blocks a caller filled wrongly meet them.
struct InputBlock {
    const uint8_t* data;
    uint32_t size;
    uint8_t Get8(uint64_t offset) const { return offset < size ? data[offset] : 0; }
    uint16_t Get16(uint64_t offset) const
    {
        return offset + 2 <= size ? uint16_t(data[offset] | data[offset + 1] << 8) : 0;
    }
    uint32_t Get32(uint64_t offset) const
    {
        return Get16(offset) | uint32_t(Get16(offset + 2)) << 16;
    }
};

// Bits per texel by type (CTexture::tType, TYPE_PALETTE4 to TYPE_DIRECT); 0
// for a type without texel data.
inline unsigned BitsPerTexel(unsigned type)
{
    constexpr unsigned kBits[] = {2, 8, 4, 8, 8, 2, 16};
    return type < sizeof kBits / sizeof kBits[0] ? kBits[type] : 0;
}

// Bit 15 of a colour word: set in direct-colour texels that are not fully
// transparent, always clear in palette entries.
constexpr uint16_t kOpaqueBit = 0x8000;

inline uint16_t ColorWord(uint8_t red, uint8_t green, uint8_t blue)
{
    return uint16_t((red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10));
}

// A colour word's three 5-bit channels, the inverse of ColorWord.
struct Channels5 {
    uint8_t red, green, blue;
};
inline Channels5 ColorWordChannels(uint16_t word)
{
    return {uint8_t(word & 0x1F), uint8_t(word >> 5 & 0x1F), uint8_t(word >> 10 & 0x1F)};
}

// The size of a texel stream: whole 16-bit units, so that the last texels of
// a picture whose bit count is not a multiple of 16 still have room.
inline uint64_t TexelStreamBytes(uint64_t texels, unsigned bits)
{
    return (texels * bits + 15) / 16 * 2;
}

// Texel n of a stream of `bits`-bit texels (2, 4 or 8: a texel never spans
// two bytes) at bit n x bits, lowest bits first.  The value is cut to its
// field so that it cannot spill into a neighbour.
inline void PutStreamTexel(const OutputBlock& block, uint64_t n, unsigned bits, unsigned value)
{
    const uint64_t bit = n * bits;
    block.Or8(bit / 8, uint8_t((value & ((1u << bits) - 1)) << (bit % 8)));
}

inline unsigned GetStreamTexel(const InputBlock& block, uint64_t n, unsigned bits)
{
    const uint64_t bit = n * bits;
    return (block.Get8(bit / 8) >> (bit % 8)) & ((1u << bits) - 1);
}

// The texel values of the two translucent palette types: index in the low
// bits, the top bits of the alpha value above it.
inline uint8_t A3I5Texel(unsigned index, uint8_t alpha)
{
    return uint8_t((index & 0x1F) | (alpha & 0xE0));
}
inline uint8_t A5I3Texel(unsigned index, uint8_t alpha)
{
    return uint8_t((index & 0x07) | (alpha & 0xF8));
}

// Their fields read back: the index and the alpha bits (3 and 5 of them).
inline unsigned A3I5Index(uint8_t texel) { return texel & 0x1F; }
inline unsigned A3I5AlphaBits(uint8_t texel) { return texel >> 5; }
inline unsigned A5I3Index(uint8_t texel) { return texel & 0x07; }
inline unsigned A5I3AlphaBits(uint8_t texel) { return texel >> 3; }

// A 4x4 block's 2-bit indices as one word: texel (i, j) of the block at
// bits 2 x (4j + i).  `indices` holds the 16 indices row by row.
inline uint32_t Tex4x4Word(const uint8_t* indices)
{
    uint32_t word = 0;
    for (unsigned t = 0; t < 16; ++t) word |= uint32_t(indices[t] & 3) << (2 * t);
    return word;
}

inline unsigned Tex4x4Index(uint32_t word, unsigned texel) { return word >> (2 * texel) & 3; }

// A block's palette index value: address in bits 0..13, mode in 14..15.
inline uint16_t PaletteIndexValue(uint8_t mode, uint32_t address)
{
    return uint16_t((mode << 14) | (address & 0xFFFF));
}
inline unsigned PaletteIndexMode(uint16_t value) { return value >> 14; }
inline unsigned PaletteIndexAddress(uint16_t value) { return value & 0x3FFF; }

}  // namespace Orbim::Xtf
