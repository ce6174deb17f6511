// Exact nearest-colour search over one palette for many queries, and the
// per-colour memory in front of it.  See nearest_color.h for why the pruned
// walk gives the same entry as a scan of every entry in order.

#include "nearest_color.h"

#include <algorithm>
#include <cstdlib>

namespace Orbim {

NearestColorSearch::NearestColorSearch(const CColorPalette& palette, int exclude)
{
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        if (static_cast<int>(i) == exclude) continue;
        m_entries.push_back({palette.GetRedChannel()[i], palette.GetGreenChannel()[i],
                             palette.GetBlueChannel()[i], i});
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.green < b.green; });
    unsigned int next = 0;
    for (unsigned int g = 0; g <= 256; ++g) {
        while (next < m_entries.size() && m_entries[next].green < g) ++next;
        m_firstAtGreen[g] = next;
    }
}

unsigned int NearestColorSearch::Find(unsigned char red, unsigned char green,
                                      unsigned char blue) const
{
    unsigned int bestDistance = ~0u;
    unsigned int bestIndex = 0;
    auto consider = [&](const Entry& e) {
        const unsigned int d = ColorDistance(red, green, blue, e.red, e.green, e.blue);
        if (d < bestDistance || (d == bestDistance && e.index < bestIndex)) {
            bestDistance = d;
            bestIndex = e.index;
        }
    };
    auto greenBound = [&](const Entry& e) {
        const unsigned int dg = kGreenWeight * static_cast<unsigned int>(std::abs(e.green - green));
        return dg * dg;
    };
    const unsigned int count = static_cast<unsigned int>(m_entries.size());
    unsigned int up = m_firstAtGreen[green];
    unsigned int down = up;  // entries below `down` remain on the lower side
    bool upOpen = up < count;
    bool downOpen = down > 0;
    while (upOpen || downOpen) {
        const bool takeUp =
            upOpen && (!downOpen || greenBound(m_entries[up]) <= greenBound(m_entries[down - 1]));
        const Entry& e = takeUp ? m_entries[up] : m_entries[down - 1];
        if (greenBound(e) > bestDistance) break;  // the nearer side is already out of reach
        consider(e);
        if (takeUp) {
            upOpen = ++up < count;
        } else {
            downOpen = --down > 0;
        }
    }
    return bestIndex;
}

NearestColorCache::NearestColorCache()
    : m_keys(1u << kSlotBits, 0), m_indexes(1u << kSlotBits, 0)
{
}

unsigned int NearestColorCache::Key(unsigned char red, unsigned char green, unsigned char blue)
{
    return ((static_cast<unsigned int>(red) << 16) | (green << 8) | blue) + 1;
}

unsigned int NearestColorCache::Slot(unsigned int key)
{
    return (key * 2654435761u) >> (32 - kSlotBits);
}

bool NearestColorCache::Lookup(unsigned char red, unsigned char green, unsigned char blue,
                               int* index) const
{
    const unsigned int key = Key(red, green, blue);
    const unsigned int slot = Slot(key);
    if (m_keys[slot] != key) return false;
    *index = m_indexes[slot];
    return true;
}

void NearestColorCache::Remember(unsigned char red, unsigned char green, unsigned char blue,
                                 int index)
{
    const unsigned int key = Key(red, green, blue);
    const unsigned int slot = Slot(key);
    m_keys[slot] = key;
    m_indexes[slot] = index;
}

}  // namespace Orbim
