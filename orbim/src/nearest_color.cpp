// Exact nearest-colour search over one palette for many queries, and the
// per-colour memory in front of it.  See nearest_color.h for why the
// candidates of a cell give the same entry as a scan of every entry in order.

#include "nearest_color.h"

#include <algorithm>

namespace Orbim {

// Finds the palette entry nearest a colour by dividing RGB space into cubic cells and scanning
// just the entries that could win somewhere in the query's cell. A cell's candidate list is built
// on the first query that lands in it and kept, so Find changes the object. The separate cache
// maps exact colours to indexes; its caller looks up first, and on a miss searches and remembers
// the result.
NearestColorSearch::NearestColorSearch(const CColorPalette& palette, int exclude,
                                       ColorWeights weights)
    : m_weights(weights), m_cells(kCellsPerSide * kCellsPerSide * kCellsPerSide)
{
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        if (static_cast<int>(i) == exclude) continue;
        // The palette index travels with the entry, since skipping the excluded one shifts later
        // positions.
        m_entries.push_back({palette.GetRedChannel()[i], palette.GetGreenChannel()[i],
                             palette.GetBlueChannel()[i], i});
    }
}

namespace {

// Weighted squared distance of a channel value to the nearest and to the
// farthest value of the interval [low, low + side).
struct ChannelReach {
    unsigned int nearest, farthest;
};

// With weight 1, value 10 against an interval 16 to 23 gives 6 and 13, squared to 36 and 169; a
// value inside the interval has nearest 0.
ChannelReach Reach(unsigned int value, unsigned int low, unsigned int side, unsigned int weight)
{
    const unsigned int high = low + side - 1;
    const unsigned int below = value < low ? low - value : 0;
    const unsigned int above = value > high ? value - high : 0;
    const unsigned int nearest = weight * (below + above);
    const unsigned int farthest = weight * std::max(value > low ? value - low : low - value,
                                                    value > high ? value - high : high - value);
    return {nearest * nearest, farthest * farthest};
}

}  // namespace

void NearestColorSearch::Prepare(Candidates& cell, unsigned int cellRed, unsigned int cellGreen,
                                 unsigned int cellBlue) const
{
    std::vector<unsigned int> nearest(m_entries.size());
    unsigned int bound = ~0u;
    for (unsigned int i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const ChannelReach r = Reach(e.red, cellRed * kCellSide, kCellSide, m_weights.red);
        const ChannelReach g = Reach(e.green, cellGreen * kCellSide, kCellSide, m_weights.green);
        const ChannelReach b = Reach(e.blue, cellBlue * kCellSide, kCellSide, m_weights.blue);
        nearest[i] = r.nearest + g.nearest + b.nearest;
        // The entry that sets the bound lies within it of every colour in the cell, so an entry
        // whose nearest distance is greater can never win there.
        bound = std::min(bound, r.farthest + g.farthest + b.farthest);
    }
    for (unsigned int i = 0; i < m_entries.size(); ++i) {
        // Equality stays in because such an entry may tie, and palette order is kept so that Find
        // can settle ties.
        if (nearest[i] <= bound) cell.entries.push_back(m_entries[i]);
    }
    // Without this flag a later query would append the same candidates again.
    cell.prepared = true;
}

const NearestColorSearch::Candidates& NearestColorSearch::CellCandidates(unsigned char red,
                                                                         unsigned char green,
                                                                         unsigned char blue)
{
    const unsigned int r = red / kCellSide, g = green / kCellSide, b = blue / kCellSide;
    Candidates& cell = m_cells[(r * kCellsPerSide + g) * kCellsPerSide + b];
    if (!cell.prepared) Prepare(cell, r, g, b);
    return cell;
}

unsigned int NearestColorSearch::Find(unsigned char red, unsigned char green, unsigned char blue)
{
    unsigned int bestDistance = ~0u;
    unsigned int bestIndex = 0;
    for (const Entry& e : CellCandidates(red, green, blue).entries) {
        const unsigned int d =
            WeightedDistance(m_weights, red, green, blue, e.red, e.green, e.blue);
        // The strict comparison leaves a tie with the lowest index; with no candidates the result
        // is 0.
        if (d < bestDistance) {
            bestDistance = d;
            bestIndex = e.index;
        }
    }
    return bestIndex;
}

NearestColorCache::NearestColorCache() : m_keys(1u << kSlotBits, 0), m_indexes(1u << kSlotBits, 0)
{
}

unsigned int NearestColorCache::Key(unsigned char red, unsigned char green, unsigned char blue)
{
    // Adding 1 keeps 0 free to mark an empty slot: black becomes 1.
    return ((static_cast<unsigned int>(red) << 16) | (green << 8) | blue) + 1;
}

unsigned int NearestColorCache::Slot(unsigned int key)
{
    // The product wraps modulo 2^32 and its top bits choose the slot.
    return (key * 2654435761u) >> (32 - kSlotBits);
}

bool NearestColorCache::Lookup(unsigned char red, unsigned char green, unsigned char blue,
                               int* index) const
{
    const unsigned int key = Key(red, green, blue);
    const unsigned int slot = Slot(key);
    // Colours can share a slot, so the full key is compared; a miss leaves the output untouched.
    if (m_keys[slot] != key) return false;
    *index = m_indexes[slot];
    return true;
}

void NearestColorCache::Remember(unsigned char red, unsigned char green, unsigned char blue,
                                 int index)
{
    const unsigned int key = Key(red, green, blue);
    const unsigned int slot = Slot(key);
    // A newer colour replaces the slot's previous one, which costs that colour just another
    // search.
    m_keys[slot] = key;
    m_indexes[slot] = index;
}

}  // namespace Orbim
