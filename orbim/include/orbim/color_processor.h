// Orbim: colour processors, which do the pixel work of a texture's conversions.
//
// CColorProcessor is the interface a texture converts through, so a caller can
// install its own.  CDefaultColorProcessor is the library's processor: palette
// reduction by median cut with a weighted nearest-colour search, and the
// 4x4-texel block compression, steered by a small record of settings.
#pragma once

#include "orbim/color_palette.h"
#include "orbim/data.h"
#include "orbim/export.h"
#include "orbim/image.h"
#include "orbim/texture.h"

// One colour of three 8-bit channels, passed by value.
struct tORBRGB {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

namespace Orbim {

class ORBIM_API CColorProcessor {
public:
    CColorProcessor() = default;
    CColorProcessor(const CColorProcessor&) = default;
    CColorProcessor& operator=(const CColorProcessor&) { return *this; }
    virtual ~CColorProcessor();

    // Installs processor-specific settings.
    virtual void SetConvertFactor(const void* factor) = 0;
    // Index of the palette entry nearest to the colour, never `exclude`;
    // -1 means no entry.
    virtual int FindNearColor(const CColorPalette* palette, unsigned char red, unsigned char green,
                              unsigned char blue, short exclude) = 0;
    // Fills the texture's colour index image and palette from its direct colour
    // and alpha images.
    virtual bool ConvertToPaletteType(CTexture* texture) = 0;
    // Fills the texture's colour index image, palette and block arrays.
    virtual bool ConvertToTex4x4(CTexture* texture) = 0;
};

class ORBIM_API CDefaultColorProcessor : public CColorProcessor {
public:
    // How the 4x4-texel compression picks a block's colours; values above
    // ALGORITHM_ROUNDROBIN_LINEAR behave like it.
    enum tAlgorithm : unsigned int {
        ALGORITHM_HILOW = 0,
        ALGORITHM_HILOW_LINEAR = 1,
        ALGORITHM_ROUNDROBIN = 2,
        ALGORITHM_ROUNDROBIN_LINEAR = 3,
    };

    struct tConvertFactor {
        // Transparent texels get palette index 0, or index 3 of their block.
        bool bTransparency;
        tAlgorithm algorithm;
        // The key colour: without bUseAlphaImage, texels of exactly this colour
        // are transparent.
        tORBRGB transparentColor;
        // Take transparency from the alpha image (below 128 is transparent).
        bool bUseAlphaImage;
        // Per-channel tolerance, in 5-bit steps, for sharing block palettes.
        tORBRGB shareTolerance;
        bool bSharePalette;
        // Caller-owned palette used instead of a computed one; entry 0 is the key.
        const CColorPalette* pFixedPalette;
    };

    CDefaultColorProcessor();
    CDefaultColorProcessor(const CDefaultColorProcessor& other);
    CDefaultColorProcessor& operator=(const CDefaultColorProcessor& other);
    ~CDefaultColorProcessor() override;

    // `factor` points to a whole tConvertFactor.
    void SetConvertFactor(const void* factor) override;
    tConvertFactor GetConvertFactor() const { return m_factor; }
    // How many threads the 4x4-texel conversion may run its parallel steps
    // on, from 1 to 256; 0 (the start) takes ORBIM_THREADS, else the number of
    // cores.  The texture is the same for any count.
    void SetThreadCount(unsigned int threads) { m_threads = threads; }
    unsigned int GetThreadCount() const { return m_threads; }

    // Weighted distance (30 dR)^2 + (59 dG)^2 + (11 dB)^2; the first nearest
    // entry wins.  0 for an empty palette; never -1.
    int FindNearColor(const CColorPalette* palette, unsigned char red, unsigned char green,
                      unsigned char blue, short exclude) override;
    bool ConvertToPaletteType(CTexture* texture) override;
    bool ConvertToTex4x4(CTexture* texture) override;

    // Appends, row by row, the colour of every texel whose alpha reaches
    // `threshold` (every texel when `alpha` is null), duplicates included, then
    // cuts `out` to the number appended.
    bool CreateColorMemory(CColorPalette* out, const CDirectColorImage* image,
                           const CAlphaImage* alpha, unsigned char threshold);
    // Reduces `colours` to at most the number of entries of `out` by sampling
    // the sorted channel distributions at ever finer steps.
    bool CompressPalette_MedhianCut(CColorPalette* out, const CColorPalette* colours);

    // 4x4-texel compression steps.
    int FindNearPalette(const CColorPalette* block, const CColorPalette* palette,
                        unsigned int count, unsigned char toleranceRed,
                        unsigned char toleranceGreen, unsigned char toleranceBlue);
    bool SetPalette_Tex4x4(CColorPalette* out, const CColorPalette* colours, bool transparent);
    bool Get4Color_Tex4x4(CColorPalette* out, bool transparent, const CDirectColorImage* block,
                          const CAlphaImage* blockAlpha, tAlgorithm algorithm);
    bool Get4ColorHiLow_Tex4x4(CColorPalette* out, const CColorPalette* colours, bool transparent,
                               bool linear);
    bool Get4ColorRoundRobin_Tex4x4(CColorPalette* out, const CColorPalette* colours,
                                    bool transparent, bool linear);
    bool CompressColorNumber_Tex4x4(CColorPalette* palette, CByteData* address,
                                    const CData* attribute, unsigned char toleranceRed,
                                    unsigned char toleranceGreen, unsigned char toleranceBlue);
    bool ConvertLinearColorPalette_Tex4x4(CColorPalette* palette, bool transparent);
    bool MakeBlockDirectColorImage_Tex4x4(CDirectColorImage* block, const CDirectColorImage* image,
                                          unsigned short x, unsigned short y);
    bool MakeBlockAlphaImageUseTransparentColor_Tex4x4(CAlphaImage* blockAlpha,
                                                       const CDirectColorImage* block, tORBRGB key);
    bool MakeBlockAlphaImageUseAlpha_Tex4x4(CAlphaImage* blockAlpha, const CAlphaImage* alpha,
                                            unsigned short x, unsigned short y,
                                            unsigned char threshold);

private:
    tConvertFactor m_factor;
    unsigned int m_threads;
};

// The library-wide processor every texture uses unless given its own; its
// settings start all zero and changing them affects every such texture.
ORBIM_API CDefaultColorProcessor* GetDefaultColorProcessor();

}  // namespace Orbim
