// Palette reduction by median cut over the picture's colour distribution.
//
// The colours (one per opaque texel, duplicates kept so frequent colours weigh
// more) are sorted per channel, each channel carrying the entry numbers along.
// Level 0 takes one colour at the median; each further level halves the step
// and takes one colour per segment, from the channel whose values spread most
// across that segment.  Which entry sits at a position among equal values is
// decided by the selection-sort order of CData::QuickSortTopDown, so the
// palettes depend on that exact order.

#include <numeric>
#include <vector>

#include "orbim/color_processor.h"

namespace Orbim {

namespace {

// One channel sorted ascending, with the entry that supplied each value.
struct SortedChannel {
    CData values;
    std::vector<unsigned int> entries;

    explicit SortedChannel(const CData& channel, unsigned int count)
        : values(channel), entries(count)
    {
        std::iota(entries.begin(), entries.end(), 0u);
        values.QuickSortTopDown(entries.data(), 0, count - 1, false);
    }

    int Span(unsigned int lo, unsigned int hi) const { return values[hi] - values[lo]; }
};

// The smallest number of levels whose squares 0^2 + 1^2 + ... reach the target.
unsigned int LevelCount(unsigned int target)
{
    unsigned int levels = 1;
    unsigned int sum = 0;
    while (sum < target) {
        sum += levels * levels;
        ++levels;
    }
    return levels;
}

// Green wins only when it spreads strictly most, then red; ties go to blue.
unsigned int PickEntry(const SortedChannel& r, const SortedChannel& g, const SortedChannel& b,
                       unsigned int lo, unsigned int hi)
{
    const int dR = r.Span(lo, hi), dG = g.Span(lo, hi), dB = b.Span(lo, hi);
    const unsigned int mid = (lo + hi) >> 1;
    if (dG > dB && dG > dR) return g.entries[mid];
    if (dR > dB && dR > dG) return r.entries[mid];
    return b.entries[mid];
}

}  // namespace

bool CDefaultColorProcessor::CompressPalette_MedhianCut(CColorPalette* out,
                                                        const CColorPalette* colours)
{
    const unsigned int count = colours->GetNumber();
    const unsigned int target = out->GetNumber();
    if (count <= target) {
        *out = *colours;
        return true;
    }
    if (target == 0) return true;
    const SortedChannel red(colours->GetRedChannel(), count);
    const SortedChannel green(colours->GetGreenChannel(), count);
    const SortedChannel blue(colours->GetBlueChannel(), count);
    const unsigned int levels = LevelCount(target);
    unsigned int written = 0;
    unsigned int step = count - 1;
    for (unsigned int level = 0; level < levels; ++level, step >>= 1) {
        for (unsigned int lo = 0, hi = step; hi < count; lo = hi, hi += step) {
            unsigned char r, g, b;
            colours->GetValue(&r, &g, &b, PickEntry(red, green, blue, lo, hi));
            out->SetValue(r, g, b, written);
            if (++written == target) return true;
        }
    }
    return true;
}

}  // namespace Orbim
