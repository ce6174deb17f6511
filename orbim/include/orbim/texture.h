// Orbim: the texture object and its conversions between texture types.
//
// A texture holds one picture in one of the handheld's texture types together
// with what that type needs.  Conversions to a palette type and to the 4x4-texel
// type hand the pixel work to a colour processor; conversions back to direct
// colour are done here.  The texture never owns its processor: without one of
// the caller's it uses the library-wide default processor.
#pragma once

#include "orbim/color_palette.h"
#include "orbim/data.h"
#include "orbim/export.h"
#include "orbim/image.h"

namespace Orbim {

class CColorProcessor;

class ORBIM_API CTexture {
public:
    enum tType : unsigned int {
        TYPE_PALETTE4 = 0,
        TYPE_A5I3 = 1,
        TYPE_PALETTE16 = 2,
        TYPE_A3I5 = 3,
        TYPE_PALETTE256 = 4,
        TYPE_TEX4X4 = 5,
        TYPE_DIRECT = 6,
        TYPE_NONE = 255,
    };

    CTexture();
    CTexture(const CTexture& other);
    CTexture& operator=(const CTexture& other);
    virtual ~CTexture();

    // Empties every container; type TYPE_NONE; the default colour processor.
    void Clear();
    // Converts to `type`; false for a type above TYPE_DIRECT, for a 4x4-texel
    // target whose sides are not multiples of 4, when a container the
    // conversion reads is missing or disagrees with the picture (a plane not
    // holding its image's size, palette channels of different lengths, an
    // alpha image of another size), or when a step fails.  A missing alpha
    // image reads as opaque.
    bool Convert(tType type);

    tType GetType() const { return m_type; }
    // Relabels only; converts nothing.
    void SetType(tType type) { m_type = type; }
    bool IsPaletteType() const { return m_type <= TYPE_PALETTE256; }
    // The size of the colour index image when there is one, else of the direct
    // colour image, else 0.
    unsigned short GetWidth() const;
    unsigned short GetHeight() const;
    // Enlarges every image and block array to the given size by repeating the
    // last column and row.  False, with nothing changed, for a size smaller
    // than the current one, for an empty texture or for an image whose planes
    // do not hold its size.
    bool AlignmentImageSize(unsigned short width, unsigned short height);

    CColorIndexImage& GetColorIndexImage() { return m_colorIndexImage; }
    const CColorIndexImage& GetColorIndexImage() const { return m_colorIndexImage; }
    CColorPalette& GetColorPalette() { return m_colorPalette; }
    const CColorPalette& GetColorPalette() const { return m_colorPalette; }
    CDirectColorImage& GetDirectColorImage() { return m_directColorImage; }
    const CDirectColorImage& GetDirectColorImage() const { return m_directColorImage; }
    CAlphaImage& GetAlphaImage() { return m_alphaImage; }
    const CAlphaImage& GetAlphaImage() const { return m_alphaImage; }
    // 4x4-texel type: one palette mode 0..3 per block, blocks row by row.
    CData& GetColorPaletteAttribute() { return m_colorPaletteAttribute; }
    const CData& GetColorPaletteAttribute() const { return m_colorPaletteAttribute; }
    // 4x4-texel type: per block, its first palette entry in units of two entries.
    CByteData& GetColorPaletteAddress() { return m_colorPaletteAddress; }
    const CByteData& GetColorPaletteAddress() const { return m_colorPaletteAddress; }

    CColorProcessor* GetColorProcessor() const { return m_colorProcessor; }
    // Installs `processor` (kept alive by the caller), or the default when null.
    void SetColorProcessor(CColorProcessor* processor);

protected:
    bool ChangeDirectToPaletteType(tType type);
    bool ChangePaletteType(tType type);
    bool ChangePaletteTypeToDirect();
    bool ChangeDirectToTex4x4();
    bool ChangeTex4x4ToDirect();
    // The four colours of one block as the hardware decodes them; entries a
    // mode leaves transparent keep what `out` held.  False for a mode above 3.
    bool GetTex4x4Palette(CColorPalette* out, const CColorPalette* palette, unsigned char mode,
                          unsigned short address);

private:
    bool ConvertFromPaletteType(tType type);
    bool ConvertFromTex4x4(tType type);
    bool ConvertFromDirect(tType type);
    bool HasTex4x4Size() const;
    bool DecodeTex4x4Block(unsigned int block, unsigned short x, unsigned short y);
    bool PrepareAlphaForProcessor();
    void CreateOpaqueAlphaIfMissing();

    CColorIndexImage m_colorIndexImage;
    CColorPalette m_colorPalette;
    CDirectColorImage m_directColorImage;
    CAlphaImage m_alphaImage;
    CData m_colorPaletteAttribute;
    CByteData m_colorPaletteAddress;
    tType m_type;
    CColorProcessor* m_colorProcessor;
};

}  // namespace Orbim
