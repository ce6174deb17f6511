// The selection sort the palette reduction is defined by, replayed in about
// linear time.
//
// The median cut picks colours by their position in sorted channel arrays, so
// the exact arrangement of equal bytes matters, and a plain selection sort
// over a megapixel picture would take hours.  The sort is replayed value by
// value instead.  While the sort fills the run of positions that receives
// value v, step p takes the first position q >= p that holds v and the byte at
// p moves forward to q.  A position changes content only when the step reaches
// it or when it is such a q, so at the start of v's run the positions still
// holding v are exactly those at or after the run's start among v's original
// positions and the places where displaced v bytes landed; no position is in
// both.  Marking them in a bitmap and reading it in order gives every q of
// the run; each displaced byte just records where it landed, and records left
// behind by the step go stale and are skipped.  Bytes travel together with
// their companion values in one array so that each exchange touches one place.
// Short ranges use the selection sort itself, which is faster there.

#include "selection_sort.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Orbim {

namespace {

// Below this many bytes the quadratic sort costs less than the replay's setup.
constexpr unsigned int kDirectSortLimit = 48;
constexpr unsigned int kWordBits = 64;
constexpr unsigned int kPrefetchDistance = 16;

void SelectionSortDirect(unsigned char* bytes, unsigned int* companion, unsigned int first,
                         unsigned int last, bool descending)
{
    for (unsigned int p = first; p <= last; ++p) {
        unsigned int q = p;
        for (unsigned int i = p + 1; i <= last; ++i) {
            if (descending ? bytes[i] > bytes[q] : bytes[i] < bytes[q]) q = i;
        }
        std::swap(bytes[p], bytes[q]);
        if (companion != nullptr) std::swap(companion[p], companion[q]);
    }
}

// Ranks order the values in the order the sort picks them.
unsigned int Rank(unsigned char value, bool descending)
{
    return descending ? 255u - value : value;
}

// A byte in its low 8 bits and its companion value above them.
using Cell = std::uint64_t;

unsigned int CellRank(Cell cell, bool descending)
{
    return Rank(static_cast<unsigned char>(cell), descending);
}

// Positions relative to the first byte of the range.
struct ReplayState {
    std::vector<Cell> cells;
    std::array<std::vector<unsigned int>, 256> original;
    std::array<std::vector<unsigned int>, 256> landed;
    std::vector<std::uint64_t> marks;
};

void Load(ReplayState& state, const unsigned char* bytes, const unsigned int* companion,
          unsigned int first, unsigned int count, bool descending)
{
    std::array<unsigned int, 256> perRank{};
    for (unsigned int i = 0; i < count; ++i) ++perRank[Rank(bytes[first + i], descending)];
    for (unsigned int rank = 0; rank < 256; ++rank) state.original[rank].reserve(perRank[rank]);
    state.cells.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        const Cell value = companion != nullptr ? companion[first + i] : 0;
        state.cells[i] = (value << 8) | bytes[first + i];
        state.original[Rank(bytes[first + i], descending)].push_back(i);
    }
    state.marks.assign((count + kWordBits - 1) / kWordBits, 0);
}

void Mark(std::vector<std::uint64_t>& marks, unsigned int position)
{
    marks[position / kWordBits] |= std::uint64_t{1} << (position % kWordBits);
}

// The positions at or after `runStart` that hold bytes of `rank`, ascending;
// the bitmap is left clear.
void CollectHolders(ReplayState& state, unsigned int rank, unsigned int runStart,
                    std::vector<unsigned int>& holders)
{
    unsigned int expected = 0;
    for (const std::vector<unsigned int>* list : {&state.original[rank], &state.landed[rank]}) {
        for (unsigned int position : *list) {
            if (position < runStart) continue;
            Mark(state.marks, position);
            ++expected;
        }
    }
    std::vector<unsigned int>().swap(state.original[rank]);
    std::vector<unsigned int>().swap(state.landed[rank]);
    holders.clear();
    for (unsigned int word = runStart / kWordBits; holders.size() < expected; ++word) {
        for (std::uint64_t bits = state.marks[word]; bits != 0; bits &= bits - 1) {
            holders.push_back(word * kWordBits + static_cast<unsigned int>(__builtin_ctzll(bits)));
        }
        state.marks[word] = 0;
    }
}

void Store(const ReplayState& state, unsigned char* bytes, unsigned int* companion,
           unsigned int first)
{
    for (unsigned int i = 0; i < state.cells.size(); ++i) {
        bytes[first + i] = static_cast<unsigned char>(state.cells[i]);
        if (companion != nullptr)
            companion[first + i] = static_cast<unsigned int>(state.cells[i] >> 8);
    }
}

void SelectionSortReplayed(unsigned char* bytes, unsigned int* companion, unsigned int first,
                           unsigned int last, bool descending)
{
    ReplayState state;
    Load(state, bytes, companion, first, last - first + 1, descending);
    std::vector<unsigned int> holders;
    unsigned int runStart = 0;
    for (unsigned int rank = 0; rank < 256; ++rank) {
        if (state.original[rank].empty() && state.landed[rank].empty()) continue;
        CollectHolders(state, rank, runStart, holders);
        for (unsigned int k = 0; k < holders.size(); ++k) {
            // The holders are known ahead, so their cells can be fetched early.
            if (k + kPrefetchDistance < holders.size()) {
                __builtin_prefetch(&state.cells[holders[k + kPrefetchDistance]], 1);
            }
            const unsigned int p = runStart + k, q = holders[k];
            if (q == p) continue;
            state.landed[CellRank(state.cells[p], descending)].push_back(q);
            std::swap(state.cells[p], state.cells[q]);
        }
        runStart += static_cast<unsigned int>(holders.size());
    }
    Store(state, bytes, companion, first);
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
