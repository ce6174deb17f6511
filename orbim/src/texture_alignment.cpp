// Enlargement of a texture to a larger size (the hardware takes power-of-two
// sides) by repeating its last column and its last row.
//
// Images repeat texels; the per-block arrays of the 4x4-texel type repeat
// whole blocks in the same way.  The call is refused, with nothing changed,
// when it would have to shrink something, when the texture is empty, or when
// a block array holds fewer entries than the picture has blocks, or an image's
// planes do not hold its size, since each of those would read or write outside
// a buffer.

#include <vector>

#include "container_checks.h"
#include "orbim/texture.h"

namespace Orbim {

namespace {

constexpr unsigned int kBlockSide = 4;
constexpr unsigned char kAddressWidth = 2;
constexpr unsigned char kOpaque = 255;

struct Size {
    unsigned int width;
    unsigned int height;
};

bool Fits(bool available, Size old, Size target)
{
    if (!available) return true;
    return old.width != 0 && old.height != 0 && old.width <= target.width &&
           old.height <= target.height;
}

unsigned int BlocksCovering(Size size)
{
    return ((size.width + kBlockSide - 1) / kBlockSide) *
           ((size.height + kBlockSide - 1) / kBlockSide);
}

// Copies an old plane into the top-left of `out`, then repeats the last
// column to the right and the last row downwards.
void ExtendPlane(const CData& old, Size oldSize, CData& out, Size size)
{
    for (unsigned int y = 0; y < oldSize.height; ++y) {
        for (unsigned int x = 0; x < size.width; ++x) {
            const unsigned int from =
                y * oldSize.width + (x < oldSize.width ? x : oldSize.width - 1);
            out[y * size.width + x] = old[from];
        }
    }
    const unsigned int lastRow = (oldSize.height - 1) * size.width;
    for (unsigned int y = oldSize.height; y < size.height; ++y) {
        for (unsigned int x = 0; x < size.width; ++x) out[y * size.width + x] = out[lastRow + x];
    }
}

// Block rows of the old picture take the old entries in order, repeating the
// last one taken across the new block columns; new block rows copy the row
// above, which a picture narrower than one block does not have: its further
// rows keep the zeros the new array starts with.  Never more entries than the
// new picture has blocks.
std::vector<unsigned int> ExtendBlocks(const std::vector<unsigned int>& old, Size oldSize,
                                       Size size)
{
    const unsigned int total = size.width * size.height / (kBlockSide * kBlockSide);
    const unsigned int rowLength = size.width / kBlockSide;
    std::vector<unsigned int> blocks;
    blocks.reserve(total);
    unsigned int next = 0, last = 0;
    for (unsigned int y = 0; y < oldSize.height; y += kBlockSide) {
        for (unsigned int x = 0; x < size.width && blocks.size() < total; x += kBlockSide) {
            if (x < oldSize.width) last = old[next++];
            blocks.push_back(last);
        }
    }
    for (unsigned int y = oldSize.height; y < size.height; y += kBlockSide) {
        for (unsigned int x = 0; x < size.width && blocks.size() < total; x += kBlockSide) {
            blocks.push_back(rowLength != 0 ? blocks[blocks.size() - rowLength] : 0);
        }
    }
    blocks.resize(total, 0);
    return blocks;
}

void ExtendAlpha(CAlphaImage& image, Size size)
{
    CAlphaImage grown;
    grown.Create(size.width, size.height, kOpaque);
    ExtendPlane(image.GetAlphaChannel(), {image.GetWidth(), image.GetHeight()},
                grown.GetAlphaChannel(), size);
    image = grown;
}

void ExtendIndexes(CColorIndexImage& image, Size size)
{
    CColorIndexImage grown;
    grown.Create(size.width, size.height);
    ExtendPlane(image.GetColorIndexData(), {image.GetWidth(), image.GetHeight()},
                grown.GetColorIndexData(), size);
    image = grown;
}

void ExtendDirect(CDirectColorImage& image, Size size)
{
    CDirectColorImage grown;
    grown.Create(size.width, size.height, 0, 0, 0);
    const Size oldSize{image.GetWidth(), image.GetHeight()};
    ExtendPlane(image.GetRedChannel(), oldSize, grown.GetRedChannel(), size);
    ExtendPlane(image.GetGreenChannel(), oldSize, grown.GetGreenChannel(), size);
    ExtendPlane(image.GetBlueChannel(), oldSize, grown.GetBlueChannel(), size);
    image = grown;
}

void ExtendAttribute(CData& attribute, Size oldSize, Size size)
{
    std::vector<unsigned int> old(attribute.GetpData(),
                                  attribute.GetpData() + attribute.GetByteSize());
    const std::vector<unsigned int> blocks = ExtendBlocks(old, oldSize, size);
    attribute.Create(static_cast<unsigned int>(blocks.size()), 0);
    for (unsigned int i = 0; i < blocks.size(); ++i)
        attribute[i] = static_cast<unsigned char>(blocks[i]);
}

// The enlarged address array has 2-byte elements, enough for any address.
void ExtendAddress(CByteData& address, Size oldSize, Size size)
{
    std::vector<unsigned int> old(address.GetNumber());
    for (unsigned int i = 0; i < old.size(); ++i) address.GetValue(&old[i], i);
    const std::vector<unsigned int> blocks = ExtendBlocks(old, oldSize, size);
    address.Create(kAddressWidth, static_cast<unsigned int>(blocks.size()), 0);
    for (unsigned int i = 0; i < blocks.size(); ++i) address.SetValue(blocks[i], i);
}

}  // namespace

bool CTexture::AlignmentImageSize(unsigned short width, unsigned short height)
{
    const Size size{width, height};
    const Size oldSize{GetWidth(), GetHeight()};
    const unsigned int oldBlocks = BlocksCovering(oldSize);
    const bool fits =
        Checks::IntactOrAbsent(m_directColorImage) && Checks::IntactOrAbsent(m_alphaImage) &&
        Checks::IntactOrAbsent(m_colorIndexImage) && Fits(true, oldSize, size) &&
        Fits(m_directColorImage.IsAvailable(),
             {m_directColorImage.GetWidth(), m_directColorImage.GetHeight()}, size) &&
        Fits(m_alphaImage.IsAvailable(), {m_alphaImage.GetWidth(), m_alphaImage.GetHeight()},
             size) &&
        Fits(m_colorIndexImage.IsAvailable(),
             {m_colorIndexImage.GetWidth(), m_colorIndexImage.GetHeight()}, size) &&
        (!m_colorPaletteAttribute.IsAvailable() ||
         m_colorPaletteAttribute.GetByteSize() >= oldBlocks) &&
        (!m_colorPaletteAddress.IsAvailable() || m_colorPaletteAddress.GetNumber() >= oldBlocks);
    if (!fits) return false;
    if (m_directColorImage.IsAvailable()) ExtendDirect(m_directColorImage, size);
    if (m_alphaImage.IsAvailable()) ExtendAlpha(m_alphaImage, size);
    if (m_colorIndexImage.IsAvailable()) ExtendIndexes(m_colorIndexImage, size);
    if (m_colorPaletteAttribute.IsAvailable())
        ExtendAttribute(m_colorPaletteAttribute, oldSize, size);
    if (m_colorPaletteAddress.IsAvailable()) ExtendAddress(m_colorPaletteAddress, oldSize, size);
    return true;
}

}  // namespace Orbim
