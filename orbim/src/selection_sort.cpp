// The selection sort the palette reduction is defined by, in n log n.
//
// The median cut picks colours by their position in sorted channel arrays, so
// the exact arrangement of equal bytes matters, and a plain selection sort
// over a megapixel picture would take hours.  The sort is simulated instead:
// for each byte value we keep the positions at or after the current one that
// hold it, as a min-heap.  At position p the smallest value with a non-empty
// heap is the byte the selection sort picks, and its heap top q is the first
// position holding it.  The byte at p (value u) then moves to q; because every
// position before p is final, p is the top of u's heap, so the move is one
// replace-top on that heap.  Each value's heap only shrinks when its own
// positions are consumed, so all heaps fit one array partitioned by value.
// Short ranges use the selection sort itself, which is faster there.

#include "selection_sort.h"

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

// A min-heap of positions over heap[0..size).
void SiftDown(unsigned int* heap, unsigned int size, unsigned int i)
{
    const unsigned int moving = heap[i];
    for (;;) {
        unsigned int child = 2 * i + 1;
        if (child >= size) break;
        if (child + 1 < size && heap[child + 1] < heap[child]) ++child;
        if (heap[child] >= moving) break;
        heap[i] = heap[child];
        i = child;
    }
    heap[i] = moving;
}

void PopTop(unsigned int* heap, unsigned int& size)
{
    heap[0] = heap[--size];
    if (size > 1) SiftDown(heap, size, 0);
}

void ReplaceTop(unsigned int* heap, unsigned int size, unsigned int position)
{
    heap[0] = position;
    SiftDown(heap, size, 0);
}

struct PositionHeaps {
    std::vector<unsigned int> positions;
    std::array<unsigned int, 256> start{};
    std::array<unsigned int, 256> size{};

    unsigned int* Heap(unsigned int rank) { return positions.data() + start[rank]; }
};

// Ranks order the values in the order the sort picks them.
unsigned int Rank(unsigned char value, bool descending) { return descending ? 255u - value : value; }

// Positions are appended in increasing order, so every heap starts sorted,
// which is a valid min-heap.
void FillHeaps(PositionHeaps& heaps, const unsigned char* bytes, unsigned int first,
               unsigned int last, bool descending)
{
    for (unsigned int i = first; i <= last; ++i) ++heaps.size[Rank(bytes[i], descending)];
    unsigned int offset = 0;
    for (unsigned int rank = 0; rank < 256; ++rank) {
        heaps.start[rank] = offset;
        offset += heaps.size[rank];
    }
    heaps.positions.resize(offset);
    std::array<unsigned int, 256> fill = heaps.start;
    for (unsigned int i = first; i <= last; ++i) heaps.positions[fill[Rank(bytes[i], descending)]++] = i;
}

void SelectionSortSimulated(unsigned char* bytes, unsigned int* companion, unsigned int first,
                            unsigned int last, bool descending)
{
    PositionHeaps heaps;
    FillHeaps(heaps, bytes, first, last, descending);
    unsigned int picked = 0;
    for (unsigned int p = first; p <= last; ++p) {
        while (heaps.size[picked] == 0) ++picked;
        const unsigned int q = heaps.Heap(picked)[0];
        PopTop(heaps.Heap(picked), heaps.size[picked]);
        if (q == p) continue;
        const unsigned int displaced = Rank(bytes[p], descending);
        ReplaceTop(heaps.Heap(displaced), heaps.size[displaced], q);
        Exchange(bytes, companion, p, q);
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
        SelectionSortSimulated(bytes, companion, first, last, descending);
    }
}

}  // namespace Orbim
