// Nearest-colour search of the palette conversions (internal to the library).
//
// Every search of the library measures colour difference the same way and
// keeps the first entry (lowest index) at the smallest distance, skipping one
// excluded entry.  NearestColorSearch gives that exact answer for many queries
// against one palette without scanning the whole palette each time.
#pragma once

#include <vector>

#include "orbim/color_palette.h"

namespace Orbim {

constexpr unsigned int kRedWeight = 30;
constexpr unsigned int kGreenWeight = 59;
constexpr unsigned int kBlueWeight = 11;

// (30 dR)^2 + (59 dG)^2 + (11 dB)^2; at most about 2.9e8, so 32 bits suffice.
inline unsigned int ColorDistance(int red, int green, int blue, int red2, int green2, int blue2)
{
    const int dr = static_cast<int>(kRedWeight) * (red - red2);
    const int dg = static_cast<int>(kGreenWeight) * (green - green2);
    const int db = static_cast<int>(kBlueWeight) * (blue - blue2);
    return static_cast<unsigned int>(dr * dr) + static_cast<unsigned int>(dg * dg) +
           static_cast<unsigned int>(db * db);
}

// The palette's entries ordered by green (the heaviest weight), so a query
// walks outwards from its own green value and stops once the green difference
// alone exceeds the best distance found.  Entries whose lower bound equals the
// best are still visited, so ties resolve to the lowest index exactly as a
// full scan in palette order would.
class NearestColorSearch {
public:
    NearestColorSearch(const CColorPalette& palette, int exclude);

    // The lowest-indexed nearest entry, or 0 when no entry can be chosen.
    unsigned int Find(unsigned char red, unsigned char green, unsigned char blue) const;

private:
    struct Entry {
        unsigned char red, green, blue;
        unsigned int index;
    };

    std::vector<Entry> m_entries;
    // m_firstAtGreen[g]: the first entry whose green is at least g.
    unsigned int m_firstAtGreen[257];
};

// Remembers recent answers per exact colour.  Pictures repeat colours in runs
// and areas, so most texels of a smooth picture skip the search altogether;
// a colliding colour simply replaces the remembered one.
class NearestColorCache {
public:
    NearestColorCache();

    bool Lookup(unsigned char red, unsigned char green, unsigned char blue, int* index) const;
    void Remember(unsigned char red, unsigned char green, unsigned char blue, int index);

private:
    static constexpr unsigned int kSlotBits = 12;

    static unsigned int Key(unsigned char red, unsigned char green, unsigned char blue);
    static unsigned int Slot(unsigned int key);

    // Key 0 marks an empty slot; keys are colour + 1.
    std::vector<unsigned int> m_keys;
    std::vector<int> m_indexes;
};

}  // namespace Orbim
