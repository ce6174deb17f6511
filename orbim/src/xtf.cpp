// The Xtf texture data writer: the texel, palette and palette index blocks of
// a converted texture, in the caller's memory.
//
// Sizes are checked before anything is touched: Write fails on a block the
// type writes that is smaller than GetDataByteSize reports, so a caller that
// got its sizes wrong gets an error instead of memory written past its
// blocks.  Texel streams whose bit count is not a multiple of 16 (odd sizes
// without alignment) get their size rounded up to whole 16-bit units, so the
// last texels always have room.  Every store still goes through an
// OutputBlock that drops what lies past the stated size, for block arrays a
// caller filled beyond the picture.
#include "orbim/xtf.h"

#include <cstdint>
#include <cstring>

#include "container_checks.h"
#include "xtf_layout.h"

namespace Orbim {
namespace {

using Xtf::BitsPerTexel;
using Xtf::OutputBlock;

constexpr unsigned char kOpaque = 255;
constexpr unsigned kBlockSide = 4;
constexpr unsigned kBlockTexels = kBlockSide * kBlockSide;

// The aligned sides accepted by the hardware, largest first.
constexpr int kAlignedSides[] = {1024, 512, 256, 128, 64, 32, 16, 8};

struct BlockSizes {
    uint64_t texel = 0, palette = 0, paletteIndex = 0;
};

BlockSizes SizesFor(const CTexture& texture, unsigned width, unsigned height)
{
    const CTexture::tType type = texture.GetType();
    const uint64_t texels = uint64_t(width) * height;
    BlockSizes sizes;
    sizes.texel = Xtf::TexelStreamBytes(texels, BitsPerTexel(type));
    if (texture.GetColorPalette().IsAvailable())
        sizes.palette = 2ull * texture.GetColorPalette().GetNumber();
    if (type == CTexture::TYPE_TEX4X4) sizes.paletteIndex = 2 * (texels / kBlockTexels);
    return sizes;
}

// Whether each block the type writes, when given, has room for its data.
bool BlocksFit(const CXtf::tMemory& m, const BlockSizes& need, CTexture::tType type)
{
    const bool usesPalette = type <= CTexture::TYPE_TEX4X4;
    const bool usesIndex = type == CTexture::TYPE_TEX4X4;
    if (m.pTexel && m.texelByteSize < need.texel) return false;
    if (usesPalette && m.pPalette && m.paletteByteSize < need.palette) return false;
    return !(usesIndex && m.pPaletteIndex && m.paletteIndexByteSize < need.paletteIndex);
}

void Zero(void* block, unsigned int size)
{
    if (block) std::memset(block, 0, size);
}

// A texel the alpha image does not cover (no alpha image, or a smaller one
// than the picture) counts as opaque.
unsigned char AlphaAt(const CAlphaImage& alpha, unsigned n)
{
    return n < alpha.GetAlphaChannel().GetByteSize() ? alpha.GetAlphaChannel()[n] : kOpaque;
}

// Whether the containers the type writes from agree: the images and the
// palette are intact, and every block mode has its block's address next to it.
bool ContainersAgree(const CTexture& texture)
{
    const CTexture::tType type = texture.GetType();
    if (type == CTexture::TYPE_DIRECT) return Checks::Intact(texture.GetDirectColorImage());
    if (type > CTexture::TYPE_TEX4X4) return true;
    if (!Checks::Intact(texture.GetColorIndexImage()) || !Checks::Intact(texture.GetColorPalette()))
        return false;
    return type != CTexture::TYPE_TEX4X4 || texture.GetColorPaletteAddress().GetNumber() >=
                                                texture.GetColorPaletteAttribute().GetByteSize();
}

void WritePaletteTexels(const CTexture& texture, const OutputBlock& out)
{
    const CTexture::tType type = texture.GetType();
    const unsigned bits = BitsPerTexel(type);
    const CData& indexes = texture.GetColorIndexImage().GetColorIndexData();
    const CAlphaImage& alpha = texture.GetAlphaImage();
    const unsigned texels = texture.GetColorIndexImage().GetNumber();
    for (unsigned n = 0; n < texels; ++n) {
        unsigned value = indexes[n];
        if (type == CTexture::TYPE_A3I5) value = Xtf::A3I5Texel(value, AlphaAt(alpha, n));
        if (type == CTexture::TYPE_A5I3) value = Xtf::A5I3Texel(value, AlphaAt(alpha, n));
        Xtf::PutStreamTexel(out, n, bits, value);
    }
}

void WritePalette(const CColorPalette& palette, const OutputBlock& out)
{
    for (unsigned i = 0; i < palette.GetNumber(); ++i) {
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, i);
        out.Put16(2ull * i, Xtf::ColorWord(r, g, b));
    }
}

void WriteBlockTexels(const CColorIndexImage& image, const OutputBlock& out)
{
    const unsigned char* plane = image.GetColorIndexData().GetpData();
    const unsigned width = image.GetWidth();
    uint64_t offset = 0;
    for (unsigned y = 0; y + kBlockSide <= image.GetHeight(); y += kBlockSide)
        for (unsigned x = 0; x + kBlockSide <= width; x += kBlockSide, offset += 4) {
            unsigned char indexes[kBlockTexels];
            for (unsigned t = 0; t < kBlockTexels; ++t)
                indexes[t] = plane[(y + t / kBlockSide) * width + x + t % kBlockSide];
            out.Put32(offset, Xtf::Tex4x4Word(indexes));
        }
}

void WritePaletteIndexes(const CTexture& texture, const OutputBlock& out)
{
    const CData& modes = texture.GetColorPaletteAttribute();
    for (unsigned i = 0; i < modes.GetByteSize(); ++i) {
        unsigned int address = 0;
        texture.GetColorPaletteAddress().GetValue(&address, i);
        out.Put16(2ull * i, Xtf::PaletteIndexValue(modes[i], address));
    }
}

void WriteDirectTexels(const CTexture& texture, const OutputBlock& out)
{
    const CDirectColorImage& image = texture.GetDirectColorImage();
    const unsigned char* r = image.GetRedChannel().GetpData();
    const unsigned char* g = image.GetGreenChannel().GetpData();
    const unsigned char* b = image.GetBlueChannel().GetpData();
    for (unsigned n = 0; n < image.GetNumber(); ++n) {
        const uint16_t opaque = AlphaAt(texture.GetAlphaImage(), n) != 0 ? Xtf::kOpaqueBit : 0;
        out.Put16(2ull * n, Xtf::ColorWord(r[n], g[n], b[n]) | opaque);
    }
}

bool WriteBlocks(const CXtf::tMemory& m, const CTexture& texture)
{
    const OutputBlock texel{static_cast<uint8_t*>(m.pTexel), m.texelByteSize};
    const OutputBlock palette{static_cast<uint8_t*>(m.pPalette), m.paletteByteSize};
    const OutputBlock index{static_cast<uint8_t*>(m.pPaletteIndex), m.paletteIndexByteSize};
    const CTexture::tType type = texture.GetType();
    if (texture.IsPaletteType()) {
        if (!m.pTexel) return false;
        WritePaletteTexels(texture, texel);
        if (!m.pPalette) return false;
        WritePalette(texture.GetColorPalette(), palette);
        return true;
    }
    if (type == CTexture::TYPE_TEX4X4) {
        if (!m.pTexel || !m.pPalette || !m.pPaletteIndex) return false;
        WriteBlockTexels(texture.GetColorIndexImage(), texel);
        WritePaletteIndexes(texture, index);
        WritePalette(texture.GetColorPalette(), palette);
        return true;
    }
    if (type == CTexture::TYPE_DIRECT && m.pTexel) {
        WriteDirectTexels(texture, texel);
        return true;
    }
    return false;
}

}  // namespace

CXtf::~CXtf() = default;

int CXtf::GetNearXTFSize(unsigned short size) const
{
    if (size == 0 || size > kAlignedSides[0]) return -1;
    int nearest = -1;
    for (int side : kAlignedSides)
        if (side >= size) nearest = side;
    return nearest;
}

bool CXtf::GetDataByteSize(unsigned int* texelBytes, unsigned int* paletteBytes,
                           unsigned int* paletteIndexBytes, CTexture* texture, bool alignSize) const
{
    int width = texture->GetWidth(), height = texture->GetHeight();
    if (alignSize) {
        width = GetNearXTFSize(static_cast<unsigned short>(width));
        height = GetNearXTFSize(static_cast<unsigned short>(height));
        if (width < 0 || height < 0) return false;
    }
    const BlockSizes sizes = SizesFor(*texture, unsigned(width), unsigned(height));
    if ((sizes.texel | sizes.palette | sizes.paletteIndex) > UINT32_MAX) return false;
    *texelBytes = static_cast<unsigned int>(sizes.texel);
    *paletteBytes = static_cast<unsigned int>(sizes.palette);
    *paletteIndexBytes = static_cast<unsigned int>(sizes.paletteIndex);
    return true;
}

bool CXtf::Write(tMemory* memory, CTexture* texture, bool alignSize) const
{
    BlockSizes need;
    unsigned int texel, palette, index;
    if (!GetDataByteSize(&texel, &palette, &index, texture, alignSize)) return false;
    need.texel = texel, need.palette = palette, need.paletteIndex = index;
    if (!BlocksFit(*memory, need, texture->GetType()) || !ContainersAgree(*texture)) return false;
    if (alignSize) {
        const int width = GetNearXTFSize(texture->GetWidth()),
                  height = GetNearXTFSize(texture->GetHeight());
        // A texture whose containers cannot be enlarged is left as it was.
        if (!texture->AlignmentImageSize(static_cast<unsigned short>(width),
                                         static_cast<unsigned short>(height)))
            return false;
    }
    Zero(memory->pTexel, memory->texelByteSize);
    Zero(memory->pPalette, memory->paletteByteSize);
    Zero(memory->pPaletteIndex, memory->paletteIndexByteSize);
    return WriteBlocks(*memory, *texture);
}

}  // namespace Orbim
