// The steps of a texture conversion.
//
// Conversions to a palette type or to the 4x4-texel type prepare the target
// containers and hand the pixel work to the colour processor; the type and the
// source images change only once the processor has succeeded.  Conversions
// back to direct colour are done here, the 4x4-texel one decoding each block's
// palette exactly as the hardware does.
//
// A direct picture without an alpha image counts as opaque: the alpha image is
// created all 255 before the processor reads it, the same state a conversion
// back to direct colour leaves.  Every step first checks the containers it
// reads: a missing image, a plane shorter or longer than its image's size, a
// palette whose channels differ in length, an alpha image of another size than
// the picture and block arrays shorter than the picture has blocks are
// refused (see container_checks.h); colour indexes past the end of their palette leave a texel
// black and block colours past the end of the palette read as black, so no step reads or writes
// outside a buffer.  (A picture whose blocks are all transparent places no colours at all, yet
// decodes to black.)

#include <array>

#include "color_mix.h"
#include "container_checks.h"
#include "orbim/color_processor.h"
#include "orbim/texture.h"

namespace Orbim {

namespace {

constexpr unsigned char kOpaque = 255;
constexpr unsigned int kBlockSide = 4;
constexpr unsigned int kBlockTexels = kBlockSide * kBlockSide;
constexpr unsigned int kBlockColours = 4;
constexpr unsigned char kAddressWidth = 4;
constexpr unsigned char kHighestMode = 3;

// Palette entries of the palette types, indexed by type.
constexpr std::array<unsigned int, 5> kPaletteSize = {4, 8, 16, 32, 256};

bool KeepsAlpha(CTexture::tType type)
{
    return type == CTexture::TYPE_A5I3 || type == CTexture::TYPE_A3I5;
}

struct BlockColour {
    unsigned char red, green, blue;
};

// A colour the block points at past the end of the palette reads as black.
BlockColour StoredColour(const CColorPalette& palette, unsigned int index)
{
    BlockColour colour{0, 0, 0};
    if (index < palette.GetNumber())
        palette.GetValue(&colour.red, &colour.green, &colour.blue, index);
    return colour;
}

}  // namespace

void CTexture::CreateOpaqueAlphaIfMissing()
{
    if (!m_alphaImage.IsAvailable()) m_alphaImage.Create(GetWidth(), GetHeight(), kOpaque);
}

bool CTexture::PrepareAlphaForProcessor()
{
    if (!Checks::Intact(m_directColorImage) ||
        !Checks::AlphaAgrees(m_alphaImage, m_directColorImage)) {
        return false;
    }
    if (!m_alphaImage.IsAvailable()) {
        m_alphaImage.Create(m_directColorImage.GetWidth(), m_directColorImage.GetHeight(), kOpaque);
    }
    return true;
}

bool CTexture::ChangeDirectToPaletteType(tType type)
{
    if (!PrepareAlphaForProcessor()) return false;
    m_colorPalette.Create(kPaletteSize[type], 0, 0, 0);
    m_colorIndexImage.Create(m_directColorImage.GetWidth(), m_directColorImage.GetHeight());
    if (!m_colorProcessor->ConvertToPaletteType(this)) return false;
    m_type = type;
    m_directColorImage.Clear();
    if (!KeepsAlpha(type)) m_alphaImage.Clear();
    return true;
}

bool CTexture::ChangePaletteType(tType type)
{
    if (m_colorPalette.GetNumber() > kPaletteSize[type]) {
        if (!ChangePaletteTypeToDirect() || !ChangeDirectToPaletteType(type)) return false;
    }
    m_type = type;
    if (KeepsAlpha(type)) {
        CreateOpaqueAlphaIfMissing();
    } else {
        m_alphaImage.Clear();
    }
    return true;
}

// An index past the end of the palette leaves its texel black.
bool CTexture::ChangePaletteTypeToDirect()
{
    if (!Checks::Intact(m_colorIndexImage) || !Checks::Intact(m_colorPalette)) return false;
    const unsigned short width = GetWidth();
    const unsigned short height = GetHeight();
    m_directColorImage.Create(width, height, 0, 0, 0);
    CreateOpaqueAlphaIfMissing();
    const unsigned int colours = m_colorPalette.GetNumber();
    for (unsigned short y = 0; y < height; ++y) {
        for (unsigned short x = 0; x < width; ++x) {
            unsigned char index, r, g, b;
            m_colorIndexImage.GetValue(&index, x, y);
            if (index >= colours) continue;
            m_colorPalette.GetValue(&r, &g, &b, index);
            m_directColorImage.SetValue(r, g, b, x, y);
        }
    }
    m_colorIndexImage.Clear();
    m_colorPalette.Clear();
    m_type = TYPE_DIRECT;
    return true;
}

bool CTexture::ChangeDirectToTex4x4()
{
    if (!PrepareAlphaForProcessor()) return false;
    const unsigned short width = m_directColorImage.GetWidth();
    const unsigned short height = m_directColorImage.GetHeight();
    const unsigned int blocks = static_cast<unsigned int>(width) * height / kBlockTexels;
    m_colorIndexImage.Create(width, height);
    m_colorPalette.Create(kBlockColours * blocks, 0, 0, 0);
    m_colorPaletteAttribute.Create(blocks, 0);
    m_colorPaletteAddress.Create(kAddressWidth, blocks, 0);
    if (!m_colorProcessor->ConvertToTex4x4(this)) return false;
    m_directColorImage.Clear();
    m_alphaImage.Clear();
    m_type = TYPE_TEX4X4;
    return true;
}

// Decodes one block into the direct colour image; false when its palette mode
// or address is unusable.  Indexes above 3 leave their texel black.
bool CTexture::DecodeTex4x4Block(unsigned int block, unsigned short x, unsigned short y)
{
    CColorPalette colours;
    colours.Create(kBlockColours, 0, 0, 0);
    unsigned int address = 0;
    m_colorPaletteAddress.GetValue(&address, block);
    const unsigned char mode = m_colorPaletteAttribute[block];
    if (!GetTex4x4Palette(&colours, &m_colorPalette, mode, static_cast<unsigned short>(address))) {
        return false;
    }
    for (unsigned short row = 0; row < kBlockSide; ++row) {
        for (unsigned short column = 0; column < kBlockSide; ++column) {
            unsigned char index, r, g, b;
            m_colorIndexImage.GetValue(&index, x + column, y + row);
            if (index >= kBlockColours) continue;
            colours.GetValue(&r, &g, &b, index);
            m_directColorImage.SetValue(r, g, b, x + column, y + row);
        }
    }
    return true;
}

bool CTexture::ChangeTex4x4ToDirect()
{
    const unsigned short width = m_colorIndexImage.GetWidth();
    const unsigned short height = m_colorIndexImage.GetHeight();
    const unsigned int blocks =
        static_cast<unsigned int>(width / kBlockSide) * (height / kBlockSide);
    if (!Checks::Intact(m_colorIndexImage) || !Checks::Intact(m_colorPalette) ||
        m_colorPaletteAttribute.GetByteSize() < blocks ||
        m_colorPaletteAddress.GetNumber() < blocks) {
        return false;
    }
    m_directColorImage.Create(width, height, 0, 0, 0);
    unsigned int block = 0;
    for (unsigned short y = 0; y + kBlockSide <= height; y += kBlockSide) {
        for (unsigned short x = 0; x + kBlockSide <= width; x += kBlockSide) {
            if (!DecodeTex4x4Block(block++, x, y)) return false;
        }
    }
    m_colorPaletteAddress.Clear();
    m_colorPaletteAttribute.Clear();
    m_colorPalette.Clear();
    m_colorIndexImage.Clear();
    CreateOpaqueAlphaIfMissing();
    m_type = TYPE_DIRECT;
    return true;
}

// Modes 0 and 1 leave entry 3 (transparent) as it was.
bool CTexture::GetTex4x4Palette(CColorPalette* out, const CColorPalette* palette,
                                unsigned char mode, unsigned short address)
{
    if (mode > kHighestMode) return false;
    const unsigned int base = 2u * address;
    std::array<BlockColour, kBlockColours> colours{};
    for (unsigned int i = 0; i < kStoredBlockColours[mode]; ++i) {
        colours[i] = StoredColour(*palette, base + i);
    }
    MixBlockColours(mode, colours.data());
    const unsigned int decoded = mode < 2 ? 3 : kBlockColours;
    for (unsigned int i = 0; i < decoded && i < out->GetNumber(); ++i) {
        out->SetValue(colours[i].red, colours[i].green, colours[i].blue, i);
    }
    return true;
}

}  // namespace Orbim
