// Nearest-colour search of the palette conversions (internal to the library).
//
// Every search of the library keeps the first entry (lowest index) at the
// smallest distance, skipping one excluded entry.  The exact conversion
// measures colour difference with the weights 30, 59 and 11; the quality
// processor with even weights, as a PSNR does.  NearestColorSearch gives that
// exact answer for many queries against one palette without scanning the
// whole palette each time.
#pragma once

#include <vector>

#include "orbim/color_palette.h"

namespace Orbim {

struct ColorWeights {
    unsigned int red, green, blue;
};
constexpr ColorWeights kPaletteWeights{30, 59, 11};
constexpr ColorWeights kEvenWeights{1, 1, 1};

// (wR dR)^2 + (wG dG)^2 + (wB dB)^2; with the palette weights at most about
// 2.9e8, so 32 bits suffice.
inline unsigned int WeightedDistance(ColorWeights w, int red, int green, int blue, int red2,
                                     int green2, int blue2)
{
    const int dr = static_cast<int>(w.red) * (red - red2);
    const int dg = static_cast<int>(w.green) * (green - green2);
    const int db = static_cast<int>(w.blue) * (blue - blue2);
    return static_cast<unsigned int>(dr * dr) + static_cast<unsigned int>(dg * dg) +
           static_cast<unsigned int>(db * db);
}

// The exact conversion's distance: (30 dR)^2 + (59 dG)^2 + (11 dB)^2.
inline unsigned int ColorDistance(int red, int green, int blue, int red2, int green2, int blue2)
{
    return WeightedDistance(kPaletteWeights, red, green, blue, red2, green2, blue2);
}

// The colour cube is cut into cells; for each cell the search keeps only the
// entries that can be nearest to some colour in it: those whose distance to
// the cell's nearest corner does not exceed the smallest distance any entry
// has to the cell's farthest corner.  An entry left out is strictly farther
// than some candidate from every colour of the cell, so it can neither win
// nor tie.  Candidates stay in palette order and are scanned like the full
// palette, which keeps the lowest index among equally near entries.  Cells
// are prepared on first use, so small pictures pay only for what they touch.
class NearestColorSearch {
public:
    NearestColorSearch(const CColorPalette& palette, int exclude,
                       ColorWeights weights = kPaletteWeights);

    // The lowest-indexed nearest entry, or 0 when no entry can be chosen.
    unsigned int Find(unsigned char red, unsigned char green, unsigned char blue);

private:
    static constexpr unsigned int kCellBits = 4;
    static constexpr unsigned int kCellsPerSide = 1u << kCellBits;
    static constexpr unsigned int kCellSide = 256 / kCellsPerSide;

    struct Entry {
        unsigned char red, green, blue;
        unsigned int index;
    };
    struct Candidates {
        bool prepared = false;
        std::vector<Entry> entries;
    };

    const Candidates& CellCandidates(unsigned char red, unsigned char green, unsigned char blue);
    void Prepare(Candidates& cell, unsigned int cellRed, unsigned int cellGreen,
                 unsigned int cellBlue) const;

    ColorWeights m_weights;
    std::vector<Entry> m_entries;
    std::vector<Candidates> m_cells;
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
