// Conversion of a direct-colour picture to a palette type.
//
// The picture's opaque colours are collected (one per texel), reduced to the
// handheld's 5 bits per channel and, when there are more distinct ones than
// the palette holds, reduced by median cut; a fixed palette of the caller's
// replaces all of that.  With transparency on, palette entry 0 is reserved for
// the key colour and only transparent texels get index 0.
//
// Every texel is then given its nearest palette entry.  The search goes
// through the virtual FindNearColor, so a derived processor that overrides it
// decides the indexes; answers are remembered per colour, which is sound
// because a search depends only on the palette and the colour.  This class's
// own search is answered from per-cell candidate lists that give the very
// same entry, since scanning 256 entries for each of a megapixel's colours is
// too slow.

#include <array>
#include <typeinfo>
#include <vector>

#include "container_checks.h"
#include "median_cut.h"
#include "nearest_color.h"
#include "orbim/color_processor.h"
#include "palette_setup.h"

namespace Orbim {

namespace {

constexpr unsigned char kReducedBits = 5;

// The picture's opaque colours reduced to 5 bits per channel: one 15-bit code
// per collected texel, in texel order, and the channel values of each code.
// Two bytes per texel stand in for a palette with one entry per texel.
class ReducedColours {
public:
    static constexpr unsigned int kCodeCount = 1u << (3 * kReducedBits);

    // Collects every texel whose alpha reaches the threshold (every texel
    // without an alpha plane), as CreateColorMemory does.
    ReducedColours(const CDirectColorImage& image, const unsigned char* alpha)
    {
        const PlaneView planes(image);
        m_codes.reserve(planes.texels);
        for (unsigned int i = 0; i < planes.texels; ++i) {
            if (alpha != nullptr && alpha[i] < kOpaqueThreshold) continue;
            m_codes.push_back(static_cast<unsigned short>(
                Code(planes.red[i]) << (2 * kReducedBits) | Code(planes.green[i]) << kReducedBits |
                Code(planes.blue[i])));
        }
        FillChannelTables();
    }

    const std::vector<unsigned short>& Codes() const { return m_codes; }
    CodedColours<unsigned short> Coded() const
    {
        return {m_codes.data(),
                static_cast<unsigned int>(m_codes.size()),
                {m_values[0].data(), m_values[1].data(), m_values[2].data()}};
    }
    void SetEntry(CColorPalette& palette, unsigned int entry, unsigned short code) const
    {
        palette.SetValue(m_values[0][code], m_values[1][code], m_values[2][code], entry);
    }

private:
    static unsigned int Code(unsigned char value) { return value >> (8 - kReducedBits); }

    // The reduced value of each code's channels, as CommonLowerBit makes it.
    void FillChannelTables()
    {
        constexpr unsigned int kLevels = 1u << kReducedBits;
        CColorPalette levels;
        levels.Create(kLevels, 0, 0, 0);
        for (unsigned int k = 0; k < kLevels; ++k) {
            const unsigned char value = static_cast<unsigned char>(k << (8 - kReducedBits));
            levels.SetValue(value, value, value, k);
        }
        levels.CommonLowerBit(kReducedBits);
        const unsigned char* reduced = levels.GetRedChannel().GetpData();
        for (unsigned int code = 0; code < kCodeCount; ++code) {
            m_values[0][code] = reduced[code >> (2 * kReducedBits)];
            m_values[1][code] = reduced[(code >> kReducedBits) % kLevels];
            m_values[2][code] = reduced[code % kLevels];
        }
    }

    std::vector<unsigned short> m_codes;
    std::array<std::array<unsigned char, kCodeCount>, 3> m_values;
};

// The distinct codes in order of first appearance.
std::vector<unsigned short> DistinctCodes(const std::vector<unsigned short>& codes)
{
    std::vector<bool> seen(ReducedColours::kCodeCount, false);
    std::vector<unsigned short> distinct;
    for (unsigned short code : codes) {
        if (seen[code]) continue;
        seen[code] = true;
        distinct.push_back(code);
    }
    return distinct;
}

// The picture's distinct reduced colours in order of first appearance when
// they fit, else a median-cut selection from all of them (duplicates weigh).
void BuildPalette(CColorPalette& palette, const ReducedColours& colours)
{
    const std::vector<unsigned short> distinct = DistinctCodes(colours.Codes());
    if (distinct.size() > palette.GetNumber()) {
        const std::vector<unsigned short> picks =
            MedianCutPicks(colours.Coded(), palette.GetNumber());
        for (unsigned int i = 0; i < picks.size(); ++i) colours.SetEntry(palette, i, picks[i]);
        palette.CutCommonColor();
    } else {
        palette.Create(static_cast<unsigned int>(distinct.size()), 0, 0, 0);
        for (unsigned int i = 0; i < distinct.size(); ++i)
            colours.SetEntry(palette, i, distinct[i]);
    }
}

class IndexChooser {
public:
    IndexChooser(CDefaultColorProcessor& processor, const CColorPalette& palette, short exclude)
        : m_processor(processor),
          m_palette(palette),
          m_exclude(exclude),
          m_ownSearch(typeid(processor) == typeid(CDefaultColorProcessor)),
          m_search(palette, exclude)
    {
    }

    // -1 when the processor finds no entry.
    int Choose(unsigned char red, unsigned char green, unsigned char blue)
    {
        int index;
        if (m_cache.Lookup(red, green, blue, &index)) return index;
        index = m_ownSearch ? static_cast<int>(m_search.Find(red, green, blue) & 0xFF)
                            : m_processor.FindNearColor(&m_palette, red, green, blue, m_exclude);
        m_cache.Remember(red, green, blue, index);
        return index;
    }

private:
    CDefaultColorProcessor& m_processor;
    const CColorPalette& m_palette;
    short m_exclude;
    bool m_ownSearch;
    NearestColorSearch m_search;
    NearestColorCache m_cache;
};

// Transparent texels (alpha below 128, with transparency on) get index 0.
bool AssignColorIndexes(CDefaultColorProcessor& processor, CTexture& texture,
                        const unsigned char* alpha, short exclude)
{
    const CDirectColorImage& image = texture.GetDirectColorImage();
    CColorIndexImage& indexes = texture.GetColorIndexImage();
    if (!Checks::Intact(indexes) || !Checks::SameSize(indexes, image)) {
        indexes.Create(image.GetWidth(), image.GetHeight());
    }
    const PlaneView planes(image);
    unsigned char* out = indexes.GetColorIndexData().GetpData();
    IndexChooser chooser(processor, texture.GetColorPalette(), exclude);
    for (unsigned int i = 0; i < planes.texels; ++i) {
        if (alpha != nullptr && alpha[i] < kOpaqueThreshold) {
            out[i] = 0;
            continue;
        }
        const int index = chooser.Choose(planes.red[i], planes.green[i], planes.blue[i]);
        if (index == -1) return false;
        out[i] = static_cast<unsigned char>(index);
    }
    return true;
}

}  // namespace

void BuildExactPalette(CColorPalette& palette, const CDirectColorImage& image,
                       const unsigned char* alpha)
{
    BuildPalette(palette, ReducedColours(image, alpha));
}

bool CDefaultColorProcessor::CreateColorMemory(CColorPalette* out, const CDirectColorImage* image,
                                               const CAlphaImage* alpha, unsigned char threshold)
{
    const PlaneView planes(*image);
    const unsigned char* alphaPlane =
        alpha != nullptr && Checks::SameSize(*alpha, *image) && alpha->IsAvailable()
            ? alpha->GetAlphaChannel().GetpData()
            : nullptr;
    if (out->GetNumber() < planes.texels) out->ChangeNumber(planes.texels);
    unsigned char* red = out->GetRedChannel().GetpData();
    unsigned char* green = out->GetGreenChannel().GetpData();
    unsigned char* blue = out->GetBlueChannel().GetpData();
    unsigned int appended = 0;
    for (unsigned int i = 0; i < planes.texels; ++i) {
        if (alphaPlane != nullptr && alphaPlane[i] < threshold) continue;
        red[appended] = planes.red[i];
        green[appended] = planes.green[i];
        blue[appended] = planes.blue[i];
        ++appended;
    }
    out->ChangeNumber(appended);
    return true;
}

bool CDefaultColorProcessor::ConvertToPaletteType(CTexture* texture)
{
    if (!PaletteInputsIntact(*texture)) return false;
    const tConvertFactor& factor = m_factor;
    const CColorPalette* fixed = factor.pFixedPalette;
    if (fixed != nullptr && !fixed->IsAvailable()) return false;
    const unsigned char* alpha;
    if (!PrepareTransparency(*texture, factor, &alpha)) return false;
    CColorPalette& palette = texture->GetColorPalette();
    const unsigned int capacity = palette.GetNumber();
    short exclude = -1;
    if (fixed != nullptr) {
        UseFixedPalette(palette, *fixed);
    } else {
        BuildExactPalette(palette, texture->GetDirectColorImage(), alpha);
        if (factor.bTransparency) {
            ReserveKeyEntry(palette, capacity, factor.transparentColor);
            exclude = 0;
        }
    }
    return AssignColorIndexes(*this, *texture, alpha, exclude);
}

}  // namespace Orbim
