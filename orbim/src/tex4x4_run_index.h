// The parts of a merge of block palettes that the reduction passes share
// with a single merge: the boxes and points of runs, the direct comparison of
// positions an index does not hold yet, and the merge loop itself, which
// takes the index it searches as a parameter.
#pragma once

#include <vector>

#include "tex4x4_kd_tree.h"
#include "tex4x4_share.h"

namespace Orbim::Tex4x4 {

// The entries a block's run takes: 2 for an odd mode, 4 for an even one.
inline unsigned RunSize(uint8_t mode) { return (mode & 1) ? 2 : 4; }

// The box that the tolerances draw around a run; dimensions the run does not
// reach are unbounded.
Box BoxAround(const Rgb* run, unsigned k, Tolerance t);

// The point of the `width` entries from `pos`.
Point PointAt(Channels palette, unsigned pos, unsigned width);

// The first position from `from` below `count` that matches: positions whose
// entries are not all placed yet for an index's width are compared directly.
uint32_t FindIncomplete(const Rgb* run, unsigned k, Channels palette, unsigned from, unsigned count,
                        Tolerance t);

inline int AsPosition(uint32_t best) { return best == UINT32_MAX ? -1 : int(best); }

// Whether the `width` entries from new position p copy, in order, those of a
// position that has a slot (slotOf: position / 2 -> its slot, or UINT32_MAX);
// sources[i] is the entry new entry i copies.
bool CopiesWhole(const std::vector<uint32_t>& slotOf, const uint32_t* sources, unsigned p,
                 unsigned width);

// Whether p copies a position of `tree` whole (CopiesWhole).  If so, that
// position is active from p on; a later copy of the same entries can never
// be the first match, so only the first one counts.
bool ActivateCopy(Tree* tree, const std::vector<uint32_t>& slotOf, const uint32_t* sources,
                  unsigned p, unsigned width);

// One search of a merge: block `block` reads its k colours `run` from entry
// `start` of the old palette.
struct Lookup {
    const Rgb* run;
    unsigned k;
    unsigned block;
    unsigned start;
};

// What a merge learnt about one old run, so that the blocks sharing it skip
// the index.  A run found at q keeps q: every position before q was already
// complete and did not match.  A run copied to q matches there exactly; the
// only position before q that was not complete then starts two entries
// earlier and overlaps the copy, so it alone is checked once.
struct KnownRun {
    static constexpr uint32_t kUnknown = UINT32_MAX;
    uint32_t pos = kUnknown;
    bool copied = false;
};

// A run's entry in a merge's `known`, which holds one half for runs of 2
// entries and one for runs of 4, each by address: a picture whose blocks
// mostly take one size reads one dense half.
inline size_t KnownId(const std::vector<KnownRun>& known, uint32_t address, unsigned size)
{
    return (size == 4) * (known.size() / 2) + address;
}

// Positions that copy no old run whole (new neighbours after merged runs) go
// to a forest that every lookup of a merge searches, and busy pictures make
// tens of thousands of them.  Once the forest has old trees, which change
// only every many positions (PointForest), the runs of the next blocks are
// searched there ahead, on all cores, and each lookup then searches only the
// young trees itself.  The runs are known ahead: a merge reads a block's run
// from the old palette by its address, which it rewrites only when it
// reaches the block.
class ForestAhead {
public:
    // A merge of tolerance t of the blocks' runs of `from` begins, over a
    // new forest; `known` holds the merge's known runs, whose blocks skip
    // the index.
    void Begin(Channels from, const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
               Tolerance t, const std::vector<KnownRun>* known)
    {
        from_ = from, addresses_ = addresses, modes_ = modes, blocks_ = blocks, tolerance_ = t;
        known_ = known, threads_ = WorkerThreads();
        Forget();
    }
    // The forest was replaced: nothing searched ahead holds any more.
    void Forget() { ahead_.clear(); }

    // Lowers `best` to the smallest position of `forest` in `box`, the box of
    // the lookup's run.
    void Search(const PointForest& forest, const Lookup& lookup, const Box& box, uint32_t& best);

private:
    // Whether block j's search ahead is there and still holds: the old trees
    // have not changed since.
    bool Covers(const PointForest& forest, unsigned j) const
    {
        return j >= first_ && j - first_ < ahead_.size() && forest.Added() - added_ <= room_;
    }
    void SearchFrom(const PointForest& forest, unsigned first);

    static constexpr size_t kBlocks = 16384, kBlocksPerTask = 256;
    Channels from_{};
    const uint32_t* addresses_ = nullptr;
    const uint8_t* modes_ = nullptr;
    unsigned blocks_ = 0;
    Tolerance tolerance_;
    const std::vector<KnownRun>* known_ = nullptr;
    // On one thread a search ahead saves nothing and is searched again
    // whenever the old trees change before its blocks come.
    unsigned threads_ = 1;
    std::vector<uint32_t> ahead_;  // by block from first_: the best in the old trees
    unsigned first_ = 0;
    size_t added_ = 0, room_ = 0;
    std::vector<std::vector<uint64_t>> stacks_;  // by worker
};

// How many entries the blocks' runs need, how wide an index of them is, and
// how far into the old palette they read.
struct RunsShape {
    unsigned capacity = 0, width = 2, highest = 0, fromCount = 0;
};

RunsShape ShapeOf(const uint32_t* addresses, const uint8_t* modes, unsigned blocks);

// The merge itself, over the index `startIndex(to, shape, known)` makes for
// the new palette `to`.
template <typename StartIndex>
MergedPalette MergeRunsWith(Channels from, uint32_t* addresses, const uint8_t* modes,
                            unsigned blocks, Tolerance t, StartIndex&& startIndex)
{
    // A block that shared a run before may need a run of its own now, so the
    // new palette can outgrow the old one; it is sized for every block's run.
    const RunsShape shape = ShapeOf(addresses, modes, blocks);
    MergedPalette merged;
    merged.r.resize(shape.capacity), merged.g.resize(shape.capacity),
        merged.b.resize(shape.capacity);
    const Channels to{merged.r.data(), merged.g.data(), merged.b.data()};
    std::vector<KnownRun> known(blocks ? 2 * (size_t(shape.highest) + 1) : 0);
    auto&& index = startIndex(to, shape, &known);
    std::vector<uint32_t> source(shape.capacity);  // the old entry each new one copies
    unsigned placed = 0;
    for (unsigned j = 0; j < blocks; ++j) {
        const unsigned size = RunSize(modes[j]), start = 2 * addresses[j];
        KnownRun& seen = known[KnownId(known, addresses[j], size)];
        Rgb run[kBlockColors];
        from.GetRun(start, size, run);
        if (seen.pos != KnownRun::kUnknown) {
            if (seen.copied && size == 4 && seen.pos >= 2 &&
                RunMatches(run, size, to, seen.pos - 2, t))
                seen.pos -= 2;
            seen.copied = false;
            addresses[j] = seen.pos / 2;
            continue;
        }
        const int found = index.Find(Lookup{run, size, j, start});
        if (found >= 0) {
            seen.pos = unsigned(found);
            addresses[j] = unsigned(found) / 2;
            continue;
        }
        seen = {placed, true};
        addresses[j] = placed / 2;
        for (unsigned i = 0; i < size; ++i)
            to.Set(placed + i, run[i]), source[placed + i] = start + i;
        placed += size;
        index.Grow(placed, source.data());
    }
    merged.count = placed;
    return merged;
}

}  // namespace Orbim::Tex4x4
