// The colour processor interface, the library's default processor with its
// settings and nearest-colour search, and the one library-wide default
// processor that textures use unless a caller installs its own.
//
// The default processor is a plain static object: it exists while the library
// is loaded, and every texture without a processor of its own points to it.

#include "orbim/color_processor.h"

#include "nearest_color.h"

namespace Orbim {

namespace {

CDefaultColorProcessor gDefaultColorProcessor;

}  // namespace

CDefaultColorProcessor* GetDefaultColorProcessor() { return &gDefaultColorProcessor; }

CColorProcessor::~CColorProcessor() = default;

CDefaultColorProcessor::CDefaultColorProcessor() : m_factor{}, m_threads(0) {}

CDefaultColorProcessor::CDefaultColorProcessor(const CDefaultColorProcessor& other) = default;

CDefaultColorProcessor& CDefaultColorProcessor::operator=(const CDefaultColorProcessor& other)
{
    m_factor = other.m_factor;
    m_threads = other.m_threads;
    return *this;
}

CDefaultColorProcessor::~CDefaultColorProcessor() = default;

void CDefaultColorProcessor::SetConvertFactor(const void* factor)
{
    m_factor = *static_cast<const tConvertFactor*>(factor);
}

// A scan in palette order; an exact match cannot be beaten, so it ends the scan.
int CDefaultColorProcessor::FindNearColor(const CColorPalette* palette, unsigned char red,
                                          unsigned char green, unsigned char blue, short exclude)
{
    unsigned int bestDistance = ~0u;
    unsigned int bestIndex = 0;
    for (unsigned int i = 0; i < palette->GetNumber(); ++i) {
        if (static_cast<int>(i) == exclude) continue;
        unsigned char r, g, b;
        palette->GetValue(&r, &g, &b, i);
        const unsigned int d = ColorDistance(red, green, blue, r, g, b);
        if (d >= bestDistance) continue;
        bestDistance = d;
        bestIndex = i;
        if (d == 0) break;
    }
    return static_cast<int>(bestIndex & 0xFF);
}

}  // namespace Orbim
