// The selection sort the palette reduction is defined by, in n log n.
//
// The median cut picks colours by their position in sorted channel arrays, so
// the exact arrangement of equal bytes matters, and a plain selection sort
// over a megapixel picture would take hours.  The sort is replayed value by
// value instead.  While the sort fills the run of positions that receives
// value v, step p takes the first position q >= p that holds v and the byte at
// p moves forward to q.  A position changes content only when the step reaches
// it or when it is such a q, so at the start of v's run the positions still
// holding v are exactly those at or after the run's start among v's original
// positions and the places where displaced v bytes landed.  Merging the two
// (sorted) lists gives every q of the run in order; each displaced byte just
// records where it landed.  Positions left behind by the step go stale and are
// skipped.  Short ranges use the selection sort itself, which is faster there.

#include "selection_sort.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace Orbim {

namespace {

// Below this many bytes the quadratic sort costs less than setting up heaps.
constexpr unsigned int kDirectSortLimit = 48;

void Exchange(unsigned char* bytes, unsigned int* companion, unsigned int p, unsigned int q)
{
    std::swap(bytes[p], bytes[q]);
    if (companion != nullptr) std::swap(companion[p], companion[q]);
}

void SelectionSortDirect(unsigned char* bytes, unsigned int* companion, unsigned int first,
                         unsigned int last, bool descending)
{
    for (unsigned int p = first; p <= last; ++p) {
        unsigned int q = p;
        for (unsigned int i = p + 1; i <= last; ++i) {
            if (descending ? bytes[i] > bytes[q] : bytes[i] < bytes[q]) q = i;
        }
        Exchange(bytes, companion, p, q);
    }
}

// Ranks order the values in the order the sort picks them.
unsigned int Rank(unsigned char value, bool descending) { return descending ? 255u - value : value; }

struct ValuePositions {
    // Every value's original positions, ascending, grouped by rank.
    std::vector<unsigned int> original;
    std::array<unsigned int, 256> start{};
    std::array<unsigned int, 256> count{};
    // Where displaced bytes of each rank landed, in the order they moved.
    std::array<std::vector<unsigned int>, 256> landed;
};

void FillOriginalPositions(ValuePositions& positions, const unsigned char* bytes, unsigned int first,
                           unsigned int last, bool descending)
{
    for (unsigned int i = first; i <= last; ++i) ++positions.count[Rank(bytes[i], descending)];
    unsigned int offset = 0;
    for (unsigned int rank = 0; rank < 256; ++rank) {
        positions.start[rank] = offset;
        offset += positions.count[rank];
    }
    positions.original.resize(offset);
    std::array<unsigned int, 256> fill = positions.start;
    for (unsigned int i = first; i <= last; ++i) positions.original[fill[Rank(bytes[i], descending)]++] = i;
}

// The positions at or after `runStart` that hold bytes of `rank`, ascending.
void CollectHolders(ValuePositions& positions, unsigned int rank, unsigned int runStart,
                    std::vector<unsigned int>& holders)
{
    const unsigned int* begin = positions.original.data() + positions.start[rank];
    const unsigned int* end = begin + positions.count[rank];
    begin = std::lower_bound(begin, end, runStart);
    std::vector<unsigned int>& landed = positions.landed[rank];
    landed.erase(std::remove_if(landed.begin(), landed.end(),
                                [runStart](unsigned int q) { return q < runStart; }),
                 landed.end());
    std::sort(landed.begin(), landed.end());
    holders.resize(static_cast<std::size_t>(end - begin) + landed.size());
    std::merge(begin, end, landed.begin(), landed.end(), holders.begin());
    std::vector<unsigned int>().swap(landed);
}

void SelectionSortReplayed(unsigned char* bytes, unsigned int* companion, unsigned int first,
                           unsigned int last, bool descending)
{
    ValuePositions positions;
    FillOriginalPositions(positions, bytes, first, last, descending);
    std::vector<unsigned int> holders;
    unsigned int runStart = first;
    for (unsigned int rank = 0; rank < 256; ++rank) {
        if (positions.count[rank] == 0) continue;
        CollectHolders(positions, rank, runStart, holders);
        for (unsigned int k = 0; k < holders.size(); ++k) {
            const unsigned int p = runStart + k, q = holders[k];
            if (q == p) continue;
            positions.landed[Rank(bytes[p], descending)].push_back(q);
            Exchange(bytes, companion, p, q);
        }
        runStart += static_cast<unsigned int>(holders.size());
    }
}

}  // namespace

void SelectionSortBytes(unsigned char* bytes, unsigned int* companion, unsigned int first,
                        unsigned int last, bool descending)
{
    if (first >= last) return;
    if (last - first < kDirectSortLimit) {
        SelectionSortDirect(bytes, companion, first, last, descending);
    } else {
        SelectionSortReplayed(bytes, companion, first, last, descending);
    }
}

}  // namespace Orbim
