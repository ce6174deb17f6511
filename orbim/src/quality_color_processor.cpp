// The quality colour processor: the refining palette encoder and error
// diffusion beside the exact conversion.  See quality_color_processor.h for
// what each setting gives.
//
// The exact conversion stays the default processor's: at Quality::kExact this
// processor lets one with the same settings do the work, and only dithering
// gives the texels their entries anew.

#include "orbim/quality_color_processor.h"

#include <algorithm>
#include <vector>

#include "color_histogram.h"
#include "container_checks.h"
#include "error_diffusion.h"
#include "nearest_color.h"
#include "palette_refinement.h"
#include "palette_setup.h"
#include "shown_colors.h"
#include "tex4x4_quality.h"
#include "variance_cut.h"
#include "worker_threads.h"

namespace Orbim {

namespace {

// The two alpha types are told apart by the palette the texture makes for
// them: TYPE_A3I5 has 32 entries and 3 alpha bits, TYPE_A5I3 8 and 5.
constexpr unsigned int kA3I5Entries = 32, kA3I5AlphaLevels = 7;
constexpr unsigned int kA5I3Entries = 8, kA5I3AlphaLevels = 31;

unsigned int AlphaLevelsFor(unsigned int paletteEntries)
{
    if (paletteEntries == kA3I5Entries) return kA3I5AlphaLevels;
    if (paletteEntries == kA5I3Entries) return kA5I3AlphaLevels;
    return 0;
}

// The least alpha an alpha type shows at all.
constexpr unsigned char kVisibleAlpha = 1;

bool ValidStrength(float dither) { return dither >= 0.0f && dither <= 1.0f; }

CColorPalette Shown(const CColorPalette& palette)
{
    CColorPalette shown = palette;
    for (unsigned int i = 0; i < shown.GetNumber(); ++i) {
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, i);
        shown.SetValue(ShownChannel(r), ShownChannel(g), ShownChannel(b), i);
    }
    return shown;
}

// How the texels take their entries once the palette is chosen.
struct PaletteChoice {
    const unsigned char* transparency;  // see DiffusionTarget
    int exclude;
    unsigned int capacity;  // the palette size of the target type
};

// Gives every texel its entry (and alpha level) against the texture's palette.
void IndexTexels(CTexture& texture, const PaletteChoice& choice, float dither)
{
    const CDirectColorImage& image = texture.GetDirectColorImage();
    CColorIndexImage& indexes = texture.GetColorIndexImage();
    if (!Checks::Intact(indexes) || !Checks::SameSize(indexes, image)) {
        indexes.Create(image.GetWidth(), image.GetHeight());
    }
    unsigned char* alpha = const_cast<unsigned char*>(AlphaPlane(texture));
    const unsigned int alphaLevels = alpha != nullptr ? AlphaLevelsFor(choice.capacity) : 0;
    const CColorPalette shown = Shown(texture.GetColorPalette());
    const PlaneView planes(image);
    const DiffusionPicture picture{
        image.GetWidth(), image.GetHeight(), {planes.red, planes.green, planes.blue}, alpha};
    const DiffusionTarget target{&shown, choice.exclude, choice.transparency, alphaLevels, dither};
    DiffuseToPalette(picture, target, indexes.GetColorIndexData().GetpData(), alpha);
}

// The exact conversion's palette of `entries` colours as codes.  It counts
// the texels of alpha 128 and above when `counted` is given, whatever the
// threshold of the histogram: it is only a starting point.
std::vector<unsigned int> ExactSeed(const CDirectColorImage& image, const unsigned char* counted,
                                    unsigned int entries)
{
    CColorPalette exact;
    exact.Create(entries, 0, 0, 0);
    BuildExactPalette(exact, image, counted);
    std::vector<unsigned int> codes;
    for (unsigned int i = 0; i < exact.GetNumber(); ++i) {
        unsigned char r, g, b;
        exact.GetValue(&r, &g, &b, i);
        codes.push_back(CodeOf(ShownChannel(r), ShownChannel(g), ShownChannel(b)));
    }
    return codes;
}

// The palette of `entries` colours with the least error for the counted
// texels (alpha reaching `threshold`), in code order: their best colours
// when they fit.  Otherwise Lloyd passes, which settle in the nearest local
// optimum, refine two seeds, the variance cut and the exact conversion's own
// palette, and the one with less error is kept.
void ChoosePalette(CColorPalette& palette, const CDirectColorImage& image,
                   const unsigned char* counted, unsigned char threshold, unsigned int entries)
{
    const PlaneView planes(image);
    const unsigned char* channels[3] = {planes.red, planes.green, planes.blue};
    const ColorHistogram histogram(channels, planes.texels, counted, threshold);
    std::vector<unsigned int> codes = histogram.BestCodes();
    if (codes.size() > entries) {
        PaletteFit fit = RefinePalette(histogram, VarianceCutSeed(histogram.Cells(), entries));
        PaletteFit exact = RefinePalette(histogram, ExactSeed(image, counted, entries));
        codes = std::move(exact.error < fit.error ? exact : fit).codes;
        std::sort(codes.begin(), codes.end());
    }
    // A picture none of whose texels shows still needs an entry for its
    // indexes to point at (the exact conversion gives such a picture one too).
    if (codes.empty()) codes.push_back(0);
    palette.Create(unsigned(codes.size()), 0, 0, 0);
    for (unsigned int i = 0; i < codes.size(); ++i) {
        const unsigned int code = codes[i];
        palette.SetValue(ShownLevel(CodeChannel(code, 0)), ShownLevel(CodeChannel(code, 1)),
                         ShownLevel(CodeChannel(code, 2)), i);
    }
}

}  // namespace

CQualityColorProcessor::CQualityColorProcessor(const QualitySettings& settings)
    : m_settings(settings)
{
}

CQualityColorProcessor::~CQualityColorProcessor() = default;

void CQualityColorProcessor::SetConvertFactor(const void* factor)
{
    m_settings = *static_cast<const QualitySettings*>(factor);
}

CDefaultColorProcessor CQualityColorProcessor::ExactProcessor() const
{
    CDefaultColorProcessor exact;
    exact.SetConvertFactor(&m_settings.conversion);
    exact.SetThreadCount(m_settings.threads);
    return exact;
}

int CQualityColorProcessor::FindNearColor(const CColorPalette* palette, unsigned char red,
                                          unsigned char green, unsigned char blue, short exclude)
{
    if (m_settings.quality == QualitySettings::Quality::kExact)
        return ExactProcessor().FindNearColor(palette, red, green, blue, exclude);
    unsigned int bestDistance = ~0u, bestIndex = 0;
    for (unsigned int i = 0; i < palette->GetNumber(); ++i) {
        if (static_cast<int>(i) == exclude) continue;
        unsigned char r, g, b;
        palette->GetValue(&r, &g, &b, i);
        const unsigned int d = WeightedDistance(kEvenWeights, red, green, blue, ShownChannel(r),
                                                ShownChannel(g), ShownChannel(b));
        if (d < bestDistance) bestDistance = d, bestIndex = i;
    }
    return static_cast<int>(bestIndex & 0xFF);
}

bool CQualityColorProcessor::ConvertToPaletteType(CTexture* texture)
{
    if (!ValidStrength(m_settings.dither)) return false;
    const KeptThreads kept(m_settings.threads);  // for the histogram passes and the indexing
    if (m_settings.quality == QualitySettings::Quality::kHigh) return ConvertHigh(*texture);
    const unsigned int capacity = texture->GetColorPalette().GetNumber();
    CDefaultColorProcessor exact = ExactProcessor();
    if (!exact.ConvertToPaletteType(texture)) return false;
    if (m_settings.dither == 0.0f) return true;
    const CDefaultColorProcessor::tConvertFactor& factor = m_settings.conversion;
    const bool keyEntry = factor.bTransparency && factor.pFixedPalette == nullptr;
    IndexTexels(
        *texture,
        {factor.bTransparency ? AlphaPlane(*texture) : nullptr, keyEntry ? 0 : -1, capacity},
        m_settings.dither);
    return true;
}

bool CQualityColorProcessor::ConvertHigh(CTexture& texture)
{
    if (!PaletteInputsIntact(texture)) return false;
    const CDefaultColorProcessor::tConvertFactor& factor = m_settings.conversion;
    const CColorPalette* fixed = factor.pFixedPalette;
    if (fixed != nullptr && !fixed->IsAvailable()) return false;
    PaletteChoice choice{nullptr, -1, texture.GetColorPalette().GetNumber()};
    if (!PrepareTransparency(texture, factor, &choice.transparency)) return false;
    CColorPalette& palette = texture.GetColorPalette();
    if (fixed != nullptr) {
        UseFixedPalette(palette, *fixed);
    } else {
        const unsigned int keyEntries = factor.bTransparency ? 1 : 0;
        const unsigned int entries =
            choice.capacity > keyEntries ? choice.capacity - keyEntries : 0;
        // The hardware shows nothing of an alpha type's texels of alpha 0.
        const unsigned char* alpha = AlphaPlane(texture);
        const bool alphaType = alpha != nullptr && AlphaLevelsFor(choice.capacity) != 0;
        if (choice.transparency != nullptr) {
            ChoosePalette(palette, texture.GetDirectColorImage(), choice.transparency,
                          kOpaqueThreshold, entries);
        } else {
            ChoosePalette(palette, texture.GetDirectColorImage(), alphaType ? alpha : nullptr,
                          kVisibleAlpha, entries);
        }
        if (factor.bTransparency) {
            ReserveKeyEntry(palette, choice.capacity, factor.transparentColor);
            choice.exclude = 0;
        }
    }
    IndexTexels(texture, choice, m_settings.dither);
    return true;
}

bool CQualityColorProcessor::ConvertToTex4x4(CTexture* texture)
{
    if (m_settings.quality == QualitySettings::Quality::kHigh)
        return ConvertToTex4x4Refined(texture, m_settings.conversion, m_settings.threads);
    return ExactProcessor().ConvertToTex4x4(texture);
}

}  // namespace Orbim
