// The texture object: its lifecycle and the routing of Convert.
//
// Every conversion between a palette type and the 4x4-texel type passes
// through direct colour, and the palette-to-palette shortcut only relabels
// when the palette already fits; the steps themselves live in
// texture_conversions.cpp.  A texture never owns its colour processor: it
// points to the library-wide default one unless the caller installs another.

#include "orbim/texture.h"

#include "orbim/color_processor.h"

namespace Orbim {

namespace {

constexpr unsigned int kTex4x4BlockSide = 4;

}  // namespace

CTexture::CTexture() : m_type(TYPE_NONE), m_colorProcessor(GetDefaultColorProcessor()) {}

CTexture::CTexture(const CTexture& other) = default;

CTexture& CTexture::operator=(const CTexture& other) = default;

CTexture::~CTexture() { Clear(); }

void CTexture::Clear()
{
    m_colorIndexImage.Clear();
    m_colorPalette.Clear();
    m_directColorImage.Clear();
    m_alphaImage.Clear();
    m_colorPaletteAttribute.Clear();
    m_colorPaletteAddress.Clear();
    m_type = TYPE_NONE;
    m_colorProcessor = GetDefaultColorProcessor();
}

unsigned short CTexture::GetWidth() const
{
    if (m_colorIndexImage.IsAvailable()) return m_colorIndexImage.GetWidth();
    if (m_directColorImage.IsAvailable()) return m_directColorImage.GetWidth();
    return 0;
}

unsigned short CTexture::GetHeight() const
{
    if (m_colorIndexImage.IsAvailable()) return m_colorIndexImage.GetHeight();
    if (m_directColorImage.IsAvailable()) return m_directColorImage.GetHeight();
    return 0;
}

void CTexture::SetColorProcessor(CColorProcessor* processor)
{
    m_colorProcessor = processor != nullptr ? processor : GetDefaultColorProcessor();
}

bool CTexture::HasTex4x4Size() const
{
    return GetWidth() % kTex4x4BlockSide == 0 && GetHeight() % kTex4x4BlockSide == 0;
}

bool CTexture::Convert(tType type)
{
    if (type > TYPE_DIRECT) return false;
    if (type == TYPE_TEX4X4 && !HasTex4x4Size()) return false;
    if (IsPaletteType()) return ConvertFromPaletteType(type);
    if (m_type == TYPE_TEX4X4) return ConvertFromTex4x4(type);
    if (m_type == TYPE_DIRECT) return ConvertFromDirect(type);
    return true;
}

bool CTexture::ConvertFromPaletteType(tType type)
{
    if (type == TYPE_DIRECT) return ChangePaletteTypeToDirect();
    if (type == TYPE_TEX4X4) return ChangePaletteTypeToDirect() && ChangeDirectToTex4x4();
    if (type == m_type) return true;
    return ChangePaletteType(type);
}

bool CTexture::ConvertFromTex4x4(tType type)
{
    if (type == TYPE_TEX4X4) return true;
    if (type == TYPE_DIRECT) return ChangeTex4x4ToDirect();
    return ChangeTex4x4ToDirect() && ChangeDirectToPaletteType(type);
}

bool CTexture::ConvertFromDirect(tType type)
{
    if (type == TYPE_DIRECT) return true;
    if (type == TYPE_TEX4X4) return ChangeDirectToTex4x4();
    return ChangeDirectToPaletteType(type);
}

}  // namespace Orbim
