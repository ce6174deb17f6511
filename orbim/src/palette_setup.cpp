// Transparency, the key entry and the fixed palette of the palette
// conversions; see palette_setup.h.

#include "palette_setup.h"

#include "container_checks.h"

namespace Orbim {

namespace {

constexpr unsigned char kOpaque = 255;
constexpr unsigned char kTransparent = 0;

bool SameSize(const CAlphaImage& alpha, const CDirectColorImage& image)
{
    return alpha.IsAvailable() && alpha.GetWidth() == image.GetWidth() &&
           alpha.GetHeight() == image.GetHeight();
}

// Rewrites the texture's alpha image from the key colour: 0 where a texel has
// exactly that colour, 255 elsewhere.
void DeriveAlphaFromKey(CTexture& texture, tORBRGB key)
{
    const CDirectColorImage& image = texture.GetDirectColorImage();
    CAlphaImage& alpha = texture.GetAlphaImage();
    alpha.Create(image.GetWidth(), image.GetHeight(), kOpaque);
    const PlaneView planes(image);
    unsigned char* plane = alpha.GetAlphaChannel().GetpData();
    for (unsigned int i = 0; i < planes.texels; ++i) {
        const bool isKey =
            planes.red[i] == key.red && planes.green[i] == key.green && planes.blue[i] == key.blue;
        if (isKey) plane[i] = kTransparent;
    }
}

}  // namespace

const unsigned char* AlphaPlane(const CTexture& texture)
{
    if (!SameSize(texture.GetAlphaImage(), texture.GetDirectColorImage())) return nullptr;
    return texture.GetAlphaImage().GetAlphaChannel().GetpData();
}

bool PrepareTransparency(CTexture& texture, const CDefaultColorProcessor::tConvertFactor& factor,
                         const unsigned char** transparencyAlpha)
{
    *transparencyAlpha = nullptr;
    const CColorPalette* fixed = factor.pFixedPalette;
    const bool keyFromPicture = factor.bTransparency && !factor.bUseAlphaImage;
    // The key of a fixed palette is its entry 0; an empty one has no key.
    if (keyFromPicture && fixed != nullptr && fixed->GetNumber() == 0) return false;
    if (keyFromPicture) {
        tORBRGB key = factor.transparentColor;
        if (fixed != nullptr) fixed->GetValue(&key.red, &key.green, &key.blue, 0);
        DeriveAlphaFromKey(texture, key);
    }
    if (factor.bTransparency) *transparencyAlpha = AlphaPlane(texture);
    return true;
}

void ReserveKeyEntry(CColorPalette& palette, unsigned int capacity, tORBRGB key)
{
    const unsigned int colours = palette.GetNumber();
    if (colours < capacity) palette.ChangeNumber(colours + 1);
    if (palette.GetNumber() == 0) return;
    for (unsigned int i = palette.GetNumber() - 1; i > 0; --i) {
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, i - 1);
        palette.SetValue(r, g, b, i);
    }
    palette.SetValue(key.red, key.green, key.blue, 0);
}

void UseFixedPalette(CColorPalette& palette, const CColorPalette& fixed)
{
    const unsigned int capacity = palette.GetNumber();
    palette = fixed;
    if (palette.GetNumber() > capacity) palette.ChangeNumber(capacity);
}

bool PaletteInputsIntact(const CTexture& texture)
{
    // An alpha image of another size counts as absent (see AlphaPlane), but
    // one whose plane does not hold its size is refused.
    return Checks::Intact(texture.GetDirectColorImage()) &&
           Checks::IntactOrAbsent(texture.GetAlphaImage()) &&
           Checks::Intact(texture.GetColorPalette());
}

}  // namespace Orbim
