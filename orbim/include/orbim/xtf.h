// Orbim: the Xtf texture data writer.
//
// CXtf turns a converted texture into the three blocks the handheld's 3D
// hardware reads: texel data, palette data and, for the 4x4-texel type, palette
// index data.  The caller owns the memory: ask GetDataByteSize for the sizes,
// allocate at least that much, describe the blocks in a tMemory and call Write
// with the same alignment option.  Nothing else is written: no file, no header.
//
// Byte layouts (all values little-endian):
//  - Colour word, 16 bits: red >> 3 in bits 0..4, green >> 3 in 5..9, blue >> 3
//    in 10..14; bit 15 is 0 in palette entries and, in direct-colour texels, 1
//    unless the texel's alpha is 0.
//  - Texel data of the palette types: one bit stream, texel n = y * width + x at
//    bits n * b .. n * b + b - 1, lowest bits of the first byte first, with b = 2
//    (TYPE_PALETTE4), 4 (TYPE_PALETTE16) or 8 (TYPE_PALETTE256, TYPE_A3I5:
//    index in bits 0..4 and alpha & 0xE0 above, TYPE_A5I3: index in bits 0..2
//    and alpha & 0xF8 above).  The size is rounded up to whole 16-bit units.
//  - Texel data of TYPE_TEX4X4: one 32-bit word per 4 x 4 block, blocks row by
//    row; the texel in column i and row j of a block at bits 2 * (4j + i).
//  - Texel data of TYPE_DIRECT: one colour word per texel.
//  - Palette data: one colour word per palette entry (none for TYPE_DIRECT).
//  - Palette index data (TYPE_TEX4X4): one 16-bit value per block, the block's
//    palette address (in pairs of entries) in bits 0..13 and its mode in 14..15.
#pragma once

#include "orbim/export.h"
#include "orbim/texture.h"

namespace Orbim {

class ORBIM_API CXtf {
public:
    // The caller's three blocks; Write neither allocates nor frees them.
    struct tMemory {
        void* pTexel;
        unsigned int texelByteSize;
        void* pPalette;
        unsigned int paletteByteSize;
        void* pPaletteIndex;
        unsigned int paletteIndexByteSize;
    };

    CXtf() = default;
    virtual ~CXtf();
    CXtf& operator=(const CXtf&) { return *this; }

    // The smallest power of two from 8 to 1024 that is at least `size`;
    // -1 for 0 and for sizes above 1024.
    int GetNearXTFSize(unsigned short size) const;
    // The three block sizes Write needs for `texture`, with or without
    // enlarging it to aligned sizes first.  False when a side has no aligned
    // size, or when a block would not fit 32 bits.
    bool GetDataByteSize(unsigned int* texelBytes, unsigned int* paletteBytes,
                         unsigned int* paletteIndexBytes, CTexture* texture, bool alignSize) const;
    // Writes the blocks the texture's type has.  With `alignSize` the texture
    // is first enlarged in place (last column and row repeated) to its aligned
    // size.  False, with nothing changed, when a side has no aligned size, the
    // texture cannot be enlarged, a block the type writes is smaller than
    // GetDataByteSize says, a container the type writes from is missing or
    // disagrees with the picture, or a 4x4-texel block has a mode but no
    // address;
    // false after zeroing the blocks for a type without texture data; false
    // when a block the type needs is missing (blocks written before it stay
    // written).
    bool Write(tMemory* memory, CTexture* texture, bool alignSize) const;

private:
    CXtf(const CXtf&) = delete;
};

}  // namespace Orbim
