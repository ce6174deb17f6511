// Orbim: the quality colour processor, a second encoder beside the default one.
//
// CDefaultColorProcessor reproduces the library's exact conversion byte for
// byte.  CQualityColorProcessor is installed the same way (SetColorProcessor)
// when a caller wants the picture the hardware shows to come as close to the
// original as the type allows:
//
//  - Palette types (TYPE_PALETTE4, TYPE_PALETTE16, TYPE_PALETTE256,
//    TYPE_A3I5, TYPE_A5I3) at Quality::kHigh: the palette minimises the
//    squared error of the picture as the hardware shows it, over a histogram
//    of its colours (cells of 6 bits per channel with their sums): a variance
//    cut and the exact conversion's palette seed it, and Lloyd iterations
//    over the weighted histogram refine each seed (entries stay on the 5-bit
//    grid; an entry left without colours moves to where the error is
//    largest) until the error stops falling; the better one is kept.  A
//    picture whose texels show best in no more 15-bit colours than the
//    palette holds gets those colours.  Texels take the entry nearest to
//    their colour as shown (plain squared RGB distance).  TYPE_A3I5 and
//    TYPE_A5I3 round each texel's alpha to the nearest level the hardware
//    shows, and the texture's alpha image then holds that shown value.
//  - Dithering (QualitySettings::dither above 0), for the palette types at
//    either quality: Floyd-Steinberg error diffusion along serpentine rows,
//    against the colours and, for TYPE_A3I5 and TYPE_A5I3, the alpha levels
//    the hardware shows; `dither` scales the error passed on (at 1, 7/8 of
//    each texel's error: passing all of it leaves smooth areas grainier and
//    farther from the picture once the eye averages them).  Transparent
//    texels (index 0 by transparency, or alpha 0 on the two alpha types)
//    neither take nor pass on error.
//  - Transparency and a fixed palette work as in the exact conversion
//    (tConvertFactor in `conversion`): the same texels are transparent, index
//    0 is the key colour's, and a fixed palette is used as it is.
//  - TYPE_TEX4X4 at Quality::kHigh: per block the mode and colours that
//    show it with the least squared error (the two stored colours of the
//    mixing modes from the principal axis, refined by least squares with
//    the neighbouring 5-bit pairs of its solution tried; the four free
//    colours by Lloyd iterations on the 5-bit grid), then block palettes merged, the cheapest
//    merge in added error per entry first, until the palette holds no more
//    entries than the exact conversion's with the same settings: the
//    texture's data is never larger.  The same texels are transparent as in
//    the exact conversion.  Should the result show the picture worse than
//    the exact conversion (not seen on photographs), that is kept instead.
//    Dithering does not apply.
//  - Quality::kExact without dithering is the exact conversion itself.
//
// The result is the same for any number of threads (ORBIM_THREADS) and from
// run to run.  A processor holds only its settings: one per picture may
// convert in parallel with others.
#pragma once

#include "orbim/color_processor.h"
#include "orbim/export.h"
#include "orbim/texture.h"

namespace Orbim {

struct QualitySettings {
    enum class Quality {
        kExact,  // the default processor's palette choice and nearest entry
        kHigh,   // the refining encoder
    };
    Quality quality = Quality::kHigh;
    // Error diffusion strength, from 0 (none) to 1 (the strongest); a
    // conversion with a value outside that range fails.
    float dither = 0.0f;
    // Transparency, the 4x4-texel settings and the fixed palette, as the
    // default processor takes them.
    CDefaultColorProcessor::tConvertFactor conversion{};
    // Threads of the 4x4-texel conversion (CDefaultColorProcessor::SetThreadCount).
    unsigned int threads = 0;
};

class ORBIM_API CQualityColorProcessor : public CColorProcessor {
public:
    CQualityColorProcessor() = default;
    explicit CQualityColorProcessor(const QualitySettings& settings);
    CQualityColorProcessor(const CQualityColorProcessor& other) = default;
    CQualityColorProcessor& operator=(const CQualityColorProcessor& other) = default;
    ~CQualityColorProcessor() override;

    // `factor` points to a whole QualitySettings.
    void SetConvertFactor(const void* factor) override;
    void SetSettings(const QualitySettings& settings) { m_settings = settings; }
    const QualitySettings& GetSettings() const { return m_settings; }

    // At Quality::kExact the default processor's weighted search; at
    // Quality::kHigh the entry whose shown colour has the smallest plain
    // squared distance.  The first nearest entry wins; 0 for an empty palette.
    int FindNearColor(const CColorPalette* palette, unsigned char red, unsigned char green,
                      unsigned char blue, short exclude) override;
    bool ConvertToPaletteType(CTexture* texture) override;
    bool ConvertToTex4x4(CTexture* texture) override;

private:
    CDefaultColorProcessor ExactProcessor() const;
    bool ConvertHigh(CTexture& texture);

    QualitySettings m_settings;
};

}  // namespace Orbim
