// Finding a run among the placed block palettes, and the merge of a shared
// palette's matching runs.
//
// The index of placed palettes sees every even position p of the shared
// palette as a point of up to 12 dimensions: the channels of entries p to
// p + width - 1.  A lookup asks for the smallest position whose point lies in
// the box the tolerances draw around the block's colours.  Positions whose
// entries are not all placed yet (the last one or two) are compared directly.
#include "tex4x4_run_index.h"

#include "tex4x4_exact_runs.h"

namespace Orbim::Tex4x4 {

bool RunMatches(const Rgb* run, unsigned k, Channels palette, unsigned pos, Tolerance t)
{
    auto near = [](uint8_t a, uint8_t b, uint8_t tol) { return (a > b ? a - b : b - a) <= tol; };
    for (unsigned j = 0; j < k; ++j) {
        const Rgb c = palette.Get(pos + j);
        if (!near(run[j].r, c.r, t.r) || !near(run[j].g, c.g, t.g) || !near(run[j].b, c.b, t.b))
            return false;
    }
    return true;
}

int FindRunByScan(const Rgb* run, unsigned k, Channels palette, unsigned count, Tolerance t)
{
    for (unsigned p = 0; p < count && p + k <= count; p += 2)
        if (RunMatches(run, k, palette, p, t)) return int(p);
    return -1;
}

Box BoxAround(const Rgb* run, unsigned k, Tolerance t)
{
    Box box;
    std::fill_n(box.lo, kLanes, 0);
    std::fill_n(box.hi, kLanes, 255);
    box.dims = 3 * k;
    const uint8_t tol[3] = {t.r, t.g, t.b};
    for (unsigned j = 0; j < k; ++j) {
        const uint8_t v[3] = {run[j].r, run[j].g, run[j].b};
        for (unsigned c = 0; c < 3; ++c) {
            box.lo[3 * j + c] = uint8_t(std::max(0, v[c] - tol[c]));
            box.hi[3 * j + c] = uint8_t(std::min(255, v[c] + tol[c]));
        }
    }
    return box;
}

Point PointAt(Channels palette, unsigned pos, unsigned width)
{
    Point p{};
    p.pos = pos;
    for (unsigned j = 0; j < width; ++j) {
        const Rgb c = palette.Get(pos + j);
        p.v[3 * j] = c.r, p.v[3 * j + 1] = c.g, p.v[3 * j + 2] = c.b;
    }
    return p;
}

uint32_t FindIncomplete(const Rgb* run, unsigned k, Channels palette, unsigned from, unsigned count,
                        Tolerance t)
{
    for (unsigned p = from; p < count && p + k <= count; p += 2)
        if (RunMatches(run, k, palette, p, t)) return p;
    return UINT32_MAX;
}

bool CopiesWhole(const std::vector<uint32_t>& slotOf, const uint32_t* sources, unsigned p,
                 unsigned width)
{
    const uint32_t first = sources[p];
    bool whole = first / 2 < slotOf.size() && slotOf[first / 2] != UINT32_MAX;
    for (unsigned j = 1; j < width && whole; ++j) whole = sources[p + j] == first + j;
    return whole;
}

bool ActivateCopy(Tree* tree, const std::vector<uint32_t>& slotOf, const uint32_t* sources,
                  unsigned p, unsigned width)
{
    if (!CopiesWhole(slotOf, sources, p, width)) return false;
    const unsigned slot = slotOf[sources[p] / 2];
    if (tree->Points()[slot].pos == UINT32_MAX) tree->Activate(slot, p);
    return true;
}

void ForestAhead::Search(const PointForest& forest, const Lookup& lookup, const Box& box,
                         uint32_t& best)
{
    if (threads_ == 1 || !forest.HasOldTrees()) return forest.Search(box, best);
    if (!Covers(forest, lookup.block)) SearchFrom(forest, lookup.block);
    best = std::min(best, ahead_[lookup.block - first_]);
    forest.SearchYoung(box, best);
}

void ForestAhead::SearchFrom(const PointForest& forest, unsigned first)
{
    first_ = first, added_ = forest.Added(), room_ = forest.RoomBeforeOldChange();
    ahead_.assign(std::min<size_t>(kBlocks, blocks_ - first), UINT32_MAX);
    if (stacks_.size() < threads_) stacks_.resize(threads_);
    RunChunks(ahead_.size(), kBlocksPerTask, threads_,
              [&](size_t begin, size_t end, unsigned worker) {
                  for (size_t i = begin; i < end; ++i) {
                      const unsigned j = first + unsigned(i), k = RunSize(modes_[j]);
                      if ((*known_)[KnownId(*known_, addresses_[j], k)].pos != KnownRun::kUnknown)
                          continue;
                      Rgb run[kBlockColors];
                      from_.GetRun(2 * addresses_[j], k, run);
                      forest.SearchOld(BoxAround(run, k, tolerance_), ahead_[i], stacks_[worker]);
                  }
              });
}

struct RunIndex::Forest : PointForest {
    using PointForest::PointForest;
};

RunIndex::RunIndex(Channels palette, unsigned width, Tolerance t)
    : palette_(palette), width_(width), tolerance_(t)
{
    if (t.r == 0 && t.g == 0 && t.b == 0)
        exact_ = std::make_unique<ExactRuns>(palette);
    else
        forest_ = std::make_unique<Forest>(3 * width);
}

RunIndex::~RunIndex() = default;

void RunIndex::Grow(unsigned count)
{
    count_ = count;
    if (exact_) return exact_->Grow(count);
    for (; indexed_ + width_ <= count_; indexed_ += 2)
        forest_->Add(PointAt(palette_, indexed_, width_));
}

int RunIndex::Find(const Rgb* run, unsigned k)
{
    if (exact_) return exact_->Find(run, k);
    return FinishFind(run, k, SearchAhead(run, k, stack_));
}

size_t RunIndex::AheadRoom() const { return forest_->RoomBeforeOldChange(); }

uint32_t RunIndex::SearchAhead(const Rgb* run, unsigned k, std::vector<uint64_t>& stack) const
{
    uint32_t best = UINT32_MAX;
    forest_->SearchOld(BoxAround(run, k, tolerance_), best, stack);
    return best;
}

// The old trees hold the smallest positions: a match there is the first.
int RunIndex::FinishFind(const Rgb* run, unsigned k, uint32_t ahead)
{
    uint32_t best = ahead;
    if (best == UINT32_MAX) forest_->SearchYoung(BoxAround(run, k, tolerance_), best);
    if (best == UINT32_MAX) best = FindIncomplete(run, k, palette_, indexed_, count_, tolerance_);
    return AsPosition(best);
}

namespace {

// The index of the palette a merge builds.  Every new entry is a copy of an
// old one, and most new positions hold the entries of one old position in
// the same order: a run copied whole, or two runs that were neighbours before
// and are again.  Those old positions are known before the merge starts, so
// they sit in one tree built up front, each activated at its first new
// position, and only the other positions (new neighbours after a merged run)
// go to a forest.  A run without a match is found absent far faster in one
// tree than in the many of a forest.  A run with a match is found faster in
// the forest, whose oldest tree holds the smallest positions and so prunes the
// others: once matches become common, every position moves to a forest.
class MergeIndex {
public:
    // `fewMatches`: whether the runs are expected to be mostly unmatched,
    // which makes the tree of old positions worth building.
    MergeIndex(Channels from, const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
               const std::vector<KnownRun>* known, unsigned fromCount, Channels to, unsigned width,
               Tolerance t, bool fewMatches)
        : to_(to), width_(width), tolerance_(t), others_(std::make_unique<PointForest>(3 * width))
    {
        othersAhead_.Begin(from, addresses, modes, blocks, t, known);
        if (!fewMatches) return;
        slotOf_.assign(fromCount / 2, UINT32_MAX);
        std::vector<Point> points;
        for (unsigned p = 0; p + width <= fromCount; p += 2)
            points.push_back(PointAt(from, p, width));
        old_ = std::make_unique<Tree>(std::move(points), 3 * width);
        const std::vector<Point>& slots = old_->Points();
        for (unsigned i = 0; i < slots.size(); ++i) slotOf_[slots[i].pos / 2] = i;
        old_->DeactivateAll();
    }

    // Entries below `count` are now placed; source[i] is the old entry that
    // new entry i copies.
    void Grow(unsigned count, const uint32_t* source)
    {
        count_ = count;
        for (; indexed_ + width_ <= count_; indexed_ += 2) {
            if (!old_ || !ActivateCopy(old_.get(), slotOf_, source, indexed_, width_))
                others_->Add(PointAt(to_, indexed_, width_));
        }
    }

    int Find(const Lookup& lookup)
    {
        const Box box = BoxAround(lookup.run, lookup.k, tolerance_);
        uint32_t best = UINT32_MAX;
        if (old_) SearchTree(*old_, box, best, stack_);
        othersAhead_.Search(*others_, lookup, box, best);
        if (best == UINT32_MAX)
            best = FindIncomplete(lookup.run, lookup.k, to_, indexed_, count_, tolerance_);
        if (old_) CountLookup(best != UINT32_MAX);
        return AsPosition(best);
    }

private:
    static constexpr unsigned kFirstLookups = 256, kMatchShare = 16;  // one in sixteen

    void CountLookup(bool matched)
    {
        ++lookups_, matches_ += matched;
        if (lookups_ < kFirstLookups || kMatchShare * matches_ <= lookups_) return;
        others_ = std::make_unique<PointForest>(3 * width_);
        othersAhead_.Forget();
        for (unsigned p = 0; p < indexed_; p += 2) others_->Add(PointAt(to_, p, width_));
        old_.reset();
    }

    Channels to_;
    unsigned width_;
    Tolerance tolerance_;
    std::unique_ptr<Tree> old_;  // null once every position is in the forest
    std::unique_ptr<PointForest> others_;
    ForestAhead othersAhead_;
    std::vector<uint32_t> slotOf_;  // old position / 2 -> slot in old_
    std::vector<uint64_t> stack_;
    unsigned count_ = 0, indexed_ = 0, lookups_ = 0, matches_ = 0;
};

// Whether nearly every block has a run of its own, as after a merge that
// merged little: the next one will mostly not find matches either.  Uses
// `known`, which is all unknown, and leaves it so.
bool MostlyUnshared(const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
                    std::vector<KnownRun>* known)
{
    constexpr unsigned kShareOfTen = 9;
    unsigned distinct = 0;
    for (unsigned j = 0; j < blocks; ++j) {
        KnownRun& seen = (*known)[KnownId(*known, addresses[j], RunSize(modes[j]))];
        distinct += !seen.copied;
        seen.copied = true;
    }
    for (KnownRun& seen : *known) seen.copied = false;
    return 10 * uint64_t(distinct) >= uint64_t(kShareOfTen) * blocks;
}

}  // namespace

RunsShape ShapeOf(const uint32_t* addresses, const uint8_t* modes, unsigned blocks)
{
    RunsShape shape;
    for (unsigned j = 0; j < blocks; ++j) {
        shape.capacity += RunSize(modes[j]);
        shape.width = std::max(shape.width, RunSize(modes[j]));
        shape.highest = std::max(shape.highest, addresses[j]);
        shape.fromCount = std::max(shape.fromCount, 2 * addresses[j] + RunSize(modes[j]));
    }
    return shape;
}

MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
                        Tolerance t)
{
    return MergeRunsWith(from, addresses, modes, blocks, t,
                         [&](Channels to, const RunsShape& shape, std::vector<KnownRun>* known) {
                             return MergeIndex(from, addresses, modes, blocks, known,
                                               shape.fromCount, to, shape.width, t,
                                               MostlyUnshared(addresses, modes, blocks, known));
                         });
}

}  // namespace Orbim::Tex4x4
