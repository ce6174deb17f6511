// The reduction passes: merges of growing tolerance until the shared palette
// fits, with the index the first passes keep from one pass to the next.
#include <algorithm>
#include <cstring>

#include "tex4x4_run_index.h"

namespace Orbim::Tex4x4 {

namespace {

// The index the first reduction passes share.  Every entry a pass writes is
// a copy of an entry of the palette the passes began with (the base), so
// each palette of the passes is known as base entries: its `origins`.  A
// position whose entries copy a base position whole holds that position's
// colours; its first copy activates that base position in one tree built
// once, and the other positions (neighbours that were not neighbours in the
// base) go to a forest, as in a single merge.
//
// What makes it worth keeping is that a run's neighbours within tolerance
// hardly change from pass to pass while the tolerance is small.  The first
// time a run of the base is looked up, every base position within a wider
// tolerance `cap` is collected once with how far off it is in each channel;
// later lookups of the same run, in this pass or the next ones, only go
// through that short list and keep the active positions within the pass's
// tolerance.  The list is cut to the base positions that could be placed
// before the block looking it up: everything a pass places before block j
// copies entries that blocks before j read in the base (by induction over
// the passes: a block's run is its base run or one found among the entries
// placed before it), so only base positions ending below `reach[j]`, the
// furthest entry those blocks read, can be active then.
class PassIndex {
public:
    // `caps`: the tolerances the lists may be collected at, widest first.
    PassIndex(Channels base, const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
              const std::vector<Tolerance>& caps)
        : reach_(blocks + 1, 0)
    {
        const RunsShape shape = ShapeOf(addresses, modes, blocks);
        width_ = shape.width;
        for (unsigned j = 0; j < blocks; ++j)
            reach_[j + 1] = std::max(reach_[j], 2 * addresses[j] + RunSize(modes[j]));
        std::vector<Point> points;
        for (unsigned p = 0; p + width_ <= shape.fromCount; p += 2)
            points.push_back(PointAt(base, p, width_));
        base_ = std::make_unique<Tree>(std::move(points), 3 * width_);
        slotOf_.assign(shape.fromCount / 2 + 1, UINT32_MAX);
        for (unsigned i = 0; i < base_->Points().size(); ++i)
            slotOf_[base_->Points()[i].pos / 2] = i;
        base_->DeactivateAll();
        lists_.assign(2 * slotOf_.size(), List{});
        origins_.resize(shape.fromCount);
        for (unsigned i = 0; i < shape.fromCount; ++i) origins_[i] = i;
        BuildFirstLists(base, addresses, modes, blocks, caps);
    }

    // Whether the lists hold every position a pass of tolerance t can match,
    // and are still being made.
    bool Serves(Tolerance t) const
    {
        return !stopped_ && t.r <= cap_.r && t.g <= cap_.g && t.b <= cap_.b;
    }

    // Starts a pass of tolerance t that merges the blocks' runs of `from`
    // (by `addresses`, which the pass rewrites block by block, and `modes`)
    // into the new palette `to`.
    PassIndex& Begin(Channels from, const uint32_t* addresses, const uint8_t* modes,
                     unsigned blocks, const std::vector<KnownRun>* known, Channels to, Tolerance t)
    {
        to_ = to, tolerance_ = t, count_ = indexed_ = 0;
        base_->DeactivateAll();
        activeAt_.assign(slotOf_.size(), UINT32_MAX);
        pending_.clear();
        others_ = std::make_unique<PointForest>(3 * width_);
        newOrigins_.clear();
        othersAhead_.Begin(from, addresses, modes, blocks, t, known);
        return *this;
    }

    // The new palette becomes the old one of the next pass.
    void End() { origins_.swap(newOrigins_); }

    void Grow(unsigned count, const uint32_t* source)
    {
        for (unsigned i = count_; i < count; ++i) newOrigins_.push_back(origins_[source[i]]);
        count_ = count;
        for (; indexed_ + width_ <= count_; indexed_ += 2)
            if (!ActivateInList(indexed_)) others_->Add(PointAt(to_, indexed_, width_));
    }

    int Find(const Lookup& lookup)
    {
        const Box box = BoxAround(lookup.run, lookup.k, tolerance_);
        uint32_t best = UINT32_MAX;
        if (const List* list = ListFor(lookup)) {
            for (uint32_t i = list->begin; i < list->end; ++i)
                if (Within(partners_[i], tolerance_))
                    best = std::min(best, activeAt_[partners_[i].half]);
        } else {
            ActivatePending();
            SearchTree(*base_, box, best, stack_);
        }
        othersAhead_.Search(*others_, lookup, box, best);
        if (best == UINT32_MAX)
            best = FindIncomplete(lookup.run, lookup.k, to_, indexed_, count_, tolerance_);
        return AsPosition(best);
    }

private:
    // Whether new position p copies a base position whole; if so, that base
    // position is active from its first copy on.
    // The lists read that from activeAt_, by base position in the order the
    // copies come, while the tree, in an order of its own where each
    // activation is a walk up from a leaf, is told only before a search
    // needs it: most lookups go through lists.
    bool ActivateInList(uint32_t p)
    {
        if (!CopiesWhole(slotOf_, newOrigins_.data(), p, width_)) return false;
        const uint32_t first = newOrigins_[p];
        if (activeAt_[first / 2] == UINT32_MAX) {
            activeAt_[first / 2] = p;
            pending_.emplace_back(slotOf_[first / 2], p);
        }
        return true;
    }

    // Activates in the tree the base positions copied since the last search
    // of it: one by one if they are few, else all in one pass over the tree.
    void ActivatePending()
    {
        if (pending_.size() > base_->Points().size() / kFewActivations) {
            base_->ActivateMany(pending_);
        } else {
            for (const auto& [slot, pos] : pending_) base_->Activate(slot, pos);
        }
        pending_.clear();
    }

    // A base position near a run: its half (position / 2) and the largest
    // difference of each channel over the run's colours.
    struct Partner {
        uint32_t half;
        uint8_t off[3];
    };
    // partners_[begin, end) of one base run, for blocks that read no further
    // than `reach`; `full`: too many to be worth a list.
    struct List {
        uint32_t begin = 0, end = 0, reach = 0;
        bool built = false, full = false;
    };
    static constexpr unsigned kMaxPartners = 32;
    // Lists stop being made once, from the 256th on, more than one in four
    // of those made came out full.
    static constexpr unsigned kFirstLists = 256, kFullShare = 4;
    // A sample of 2048 x 2048 noise averages 2.4 partners at a tolerance of 40
    // and 12.4 at 48, where collecting took far longer; 1024 x 1024 noise
    // averages 3.9 at 48, which still pays.
    static constexpr size_t kCrowdedMean = 8;
    static constexpr size_t kQueriesPerThread = 2048;
    // Activations one by one walk up from scattered leaves; more than one in
    // this many of the tree's points pay for a pass over the whole tree.
    static constexpr size_t kFewActivations = 16;

    // The list of the run of k colours from base entry `origin`.  The lists
    // of runs of 2 entries come first, then those of 4, each by position: a
    // picture whose blocks mostly take one size reads one dense half.
    size_t ListId(uint32_t origin, unsigned k) const
    {
        return (k == 4) * (lists_.size() / 2) + origin / 2;
    }

    static bool Within(const Partner& p, Tolerance t)
    {
        return p.off[0] <= t.r && p.off[1] <= t.g && p.off[2] <= t.b;
    }

    // The list of the lookup's run, made if needed; null when the run is not a
    // base run or has no useful list.
    const List* ListFor(const Lookup& lookup)
    {
        if (stopped_) return nullptr;
        const uint32_t origin = origins_[lookup.start];
        for (unsigned j = 1; j < lookup.k; ++j)
            if (origins_[lookup.start + j] != origin + j) return nullptr;
        List& list = lists_[ListId(origin, lookup.k)];
        const uint32_t reach = reach_[lookup.block];
        if (!list.built || (!list.full && list.reach < reach)) Build(&list, lookup, reach);
        return list.full ? nullptr : &list;
    }

    // The first lookup of each run in the first pass: the block and, as the
    // order to make its list in, the slot of the run's position in the tree.
    struct First {
        uint32_t order, block;
    };

    // The first pass looks up every block's run once.  A spread sample of
    // their runs picks the tolerance of the lists, and their lists are made
    // first: where many come out full, lists would not pay and none are made.
    // The others are made up front in one walk of the tree.
    void BuildFirstLists(Channels base, const uint32_t* addresses, const uint8_t* modes,
                         unsigned blocks, const std::vector<Tolerance>& caps)
    {
        std::vector<First> firsts;
        std::vector<bool> seen(lists_.size());
        for (unsigned j = 0; j < blocks; ++j) {
            const size_t id = ListId(2 * addresses[j], RunSize(modes[j]));
            if (!seen[id]) seen[id] = true, firsts.push_back({slotOf_[addresses[j]], j});
        }
        const size_t stride = std::max<size_t>(1, firsts.size() / kFirstLists);
        std::vector<Lookup> sample;
        std::vector<Rgb> runs(kBlockColors * (firsts.size() / stride + 1));
        for (size_t q = 0; q < firsts.size(); q += stride) {
            const unsigned j = firsts[q].block, k = RunSize(modes[j]), start = 2 * addresses[j];
            Rgb* run = &runs[kBlockColors * sample.size()];
            base.GetRun(start, k, run);
            sample.push_back(Lookup{run, k, j, start});
        }
        cap_ = WidestUncrowded(caps, sample);
        for (const Lookup& lookup : sample) ListFor(lookup);
        if (stopped_) return;
        std::erase_if(firsts, [&](First f) {
            return lists_[ListId(2 * addresses[f.block], RunSize(modes[f.block]))].built;
        });
        CollectLists(base, addresses, modes, firsts);
    }

    // The indexes of `firsts` in the order of their slots in the tree, by
    // counting; a run whose position has no slot (a short run at the end of
    // the palette) comes last.
    std::vector<uint32_t> InTreeOrder(const std::vector<First>& firsts) const
    {
        const size_t slots = base_->Points().size();
        auto key = [&](const First& f) { return std::min<size_t>(f.order, slots); };
        std::vector<uint32_t> start(slots + 2), order(firsts.size());
        for (const First& f : firsts) ++start[key(f) + 1];
        for (size_t s = 1; s < start.size(); ++s) start[s] += start[s - 1];
        for (uint32_t q = 0; q < firsts.size(); ++q) order[start[key(firsts[q])]++] = q;
        return order;
    }

    // The widest of `caps` (widest first) at which the sample's runs have on
    // average at most kCrowdedMean partners: boxes whose partners are more
    // cost far more to collect than the passes save.  Where every one is
    // crowded, the widest: the sample's lists then come out full and stop
    // the lists (for crowded colours, as smooth gradients have, narrow lists
    // serving a pass or two cost more than they save).
    Tolerance WidestUncrowded(const std::vector<Tolerance>& caps, const std::vector<Lookup>& sample)
    {
        for (const Tolerance cap : caps) {
            size_t partners = 0;
            for (const Lookup& lookup : sample) {
                unsigned found = 0;
                base_->Collect(
                    BoxAround(lookup.run, lookup.k, cap), KeyLimit(reach_[lookup.block]),
                    [&](unsigned) { return ++found <= kMaxPartners; }, stack_);
                partners += found;
            }
            if (partners <= kCrowdedMean * sample.size()) return cap;
        }
        return caps.front();
    }

    // Makes the lists of the runs `firsts` (in block order) look up in one
    // walk of the tree, the runs taken in the order of the tree's points so
    // that runs near each other go down the tree together.  What a run
    // collects does not depend on that order.
    void CollectLists(Channels base, const uint32_t* addresses, const uint8_t* modes,
                      const std::vector<First>& firsts)
    {
        std::vector<Rgb> runs(kBlockColors * firsts.size());
        // One walk for the runs of each size, as the size decides which
        // dimensions are bounded.
        std::vector<Tree::Query> queries[2];
        std::vector<uint32_t> queryOf[2];  // the index in `firsts` of each query
        for (const uint32_t q : InTreeOrder(firsts)) {
            const unsigned j = firsts[q].block, k = RunSize(modes[j]);
            Tree::Query& query = queries[k == 4].emplace_back();
            const Point centre = PointAt(base, 2 * addresses[j], k);
            std::memcpy(query.centre, centre.v, kMaxDims);
            query.keyLimit = KeyLimit(reach_[j]);
            queryOf[k == 4].push_back(uint32_t(q));
            for (unsigned i = 0; i < k; ++i)
                runs[kBlockColors * q + i] = base.Get(2 * addresses[j] + i);
        }
        struct Found {
            uint32_t query, slot;
        };
        const unsigned threads = ThreadsFor(firsts.size());
        std::vector<std::vector<Found>> found(threads);  // by worker
        std::vector<uint32_t> counts(firsts.size());
        for (unsigned wide = 0; wide < 2; ++wide) {
            const uint8_t tol[3] = {cap_.r, cap_.g, cap_.b};
            uint8_t reach[kMaxDims];
            for (unsigned d = 0; d < kMaxDims; ++d)
                reach[d] = d < 3 * (wide ? 4 : 2) ? tol[d % 3] : 255;
            base_->CollectMany(queries[wide], reach, threads,
                               [&](unsigned worker, uint32_t i, unsigned slot) {
                                   const uint32_t q = queryOf[wide][i];
                                   found[worker].push_back({q, slot});
                                   return ++counts[q] <= kMaxPartners;
                               });
        }
        // Lay the lists out one after the other in the order of their first
        // blocks, which is about the order the passes read them in.
        std::vector<uint32_t> next(firsts.size());
        for (uint32_t q = 0; q < firsts.size(); ++q) {
            const unsigned j = firsts[q].block;
            List& list = lists_[ListId(2 * addresses[j], RunSize(modes[j]))];
            list.built = true, list.reach = reach_[j], list.full = counts[q] > kMaxPartners;
            list.begin = next[q] = uint32_t(partners_.size());
            partners_.resize(partners_.size() + (list.full ? 0 : counts[q]));
            list.end = uint32_t(partners_.size());
            Counted(list);
        }
        // Each query's points are all in one worker's buffer, in walk order,
        // so the buffers fill lists of their own.
        RunTasks(threads, threads, [&](unsigned buffer, unsigned) {
            for (const Found& f : found[buffer])
                if (counts[f.query] <= kMaxPartners)
                    partners_[next[f.query]++] = PartnerOf(f.slot, &runs[kBlockColors * f.query],
                                                           RunSize(modes[firsts[f.query].block]));
        });
    }

    // The walk is split among threads only where each gets enough queries to
    // outweigh starting it.
    static unsigned ThreadsFor(size_t queries)
    {
        return unsigned(std::clamp<size_t>(queries / kQueriesPerThread, 1, WorkerThreads()));
    }

    // Base positions p with p + width <= reach: keys below reach - width + 1.
    uint32_t KeyLimit(uint32_t reach) const { return reach >= width_ ? reach - width_ + 1 : 0; }

    void Build(List* list, const Lookup& lookup, uint32_t reach)
    {
        list->built = true, list->reach = reach, list->begin = uint32_t(partners_.size());
        const Box box = BoxAround(lookup.run, lookup.k, cap_);
        list->full = !base_->Collect(
            box, KeyLimit(reach),
            [&](unsigned slot) {
                partners_.push_back(PartnerOf(slot, lookup.run, lookup.k));
                return partners_.size() - list->begin <= kMaxPartners;
            },
            stack_);
        if (list->full) partners_.resize(list->begin);
        list->end = uint32_t(partners_.size());
        Counted(*list);
    }

    // Counts a list made; list-making stops once many come out full.
    void Counted(const List& list)
    {
        ++lists_built_, lists_full_ += list.full;
        stopped_ = lists_built_ >= kFirstLists && kFullShare * lists_full_ > lists_built_;
    }

    Partner PartnerOf(unsigned slot, const Rgb* run, unsigned k) const
    {
        const Point& p = base_->Points()[slot];
        Partner partner{base_->Key(slot) / 2, {0, 0, 0}};
        for (unsigned j = 0; j < k; ++j) {
            const uint8_t v[3] = {run[j].r, run[j].g, run[j].b};
            for (unsigned c = 0; c < 3; ++c) {
                const uint8_t w = p.v[3 * j + c];
                partner.off[c] = std::max(partner.off[c], uint8_t(v[c] > w ? v[c] - w : w - v[c]));
            }
        }
        return partner;
    }

    Tolerance cap_;
    std::vector<uint32_t> reach_;  // reach_[j]: the entries blocks before j read in the base
    unsigned width_ = 2;
    std::unique_ptr<Tree> base_;    // every base position; keys are base positions
    std::vector<uint32_t> slotOf_;  // base position / 2 -> slot in base_
    // base position / 2 -> the first new position copying it in this pass
    std::vector<uint32_t> activeAt_;
    // (slot, position) of the base positions activated since the tree last was
    std::vector<std::pair<unsigned, uint32_t>> pending_;
    std::vector<uint32_t> origins_;  // the base entry each entry of the old palette copies
    std::vector<uint32_t> newOrigins_;
    std::vector<List> lists_;  // by ListId
    std::vector<Partner> partners_;
    unsigned lists_built_ = 0, lists_full_ = 0;
    bool stopped_ = false;
    Channels to_{};
    Tolerance tolerance_;
    unsigned count_ = 0, indexed_ = 0;
    std::unique_ptr<PointForest> others_;
    ForestAhead othersAhead_;
    std::vector<uint64_t> stack_;
};

constexpr int kMaxPasses = 30;
constexpr uint8_t kHighestStep = 254;
// How many passes the first lists serve at most: their tolerance is the
// widest of these passes.  Wider lists serve more passes but cost more to
// collect; where the colours crowd, the passes index fewer of them (down to
// the first).
constexpr int kListedPasses = 5;

// Raises every step count below the highest by one, as each pass does.
void NextSteps(Tolerance* steps)
{
    for (uint8_t* s : {&steps->r, &steps->g, &steps->b})
        if (*s < kHighestStep) ++*s;
}

Tolerance ToleranceOf(Tolerance steps)
{
    return {ToleranceOfSteps(steps.r), ToleranceOfSteps(steps.g), ToleranceOfSteps(steps.b)};
}

// The widest tolerance of each channel over the next `passes` passes.
Tolerance WidestOver(Tolerance steps, int passes)
{
    Tolerance widest;
    for (int pass = 0; pass < passes; ++pass) {
        NextSteps(&steps);
        const Tolerance t = ToleranceOf(steps);
        widest = {std::max(widest.r, t.r), std::max(widest.g, t.g), std::max(widest.b, t.b)};
    }
    return widest;
}

// The tolerances the first lists may have: the widest over the next
// kListedPasses passes, over one pass fewer, and so on to the first pass.
std::vector<Tolerance> ListTolerances(Tolerance steps)
{
    std::vector<Tolerance> caps;
    for (int passes = kListedPasses; passes >= 1; --passes)
        caps.push_back(WidestOver(steps, passes));
    return caps;
}

}  // namespace

int ReduceRuns(MergedPalette* palette, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
               Tolerance steps, unsigned limit)
{
    std::unique_ptr<PassIndex> kept = std::make_unique<PassIndex>(
        Channels{palette->r.data(), palette->g.data(), palette->b.data()}, addresses, modes, blocks,
        ListTolerances(steps));
    for (int pass = 1;; ++pass) {
        NextSteps(&steps);
        const Tolerance t = ToleranceOf(steps);
        const Channels from{palette->r.data(), palette->g.data(), palette->b.data()};
        // Once the lists no longer serve, the passes index each palette anew.
        if (kept && !kept->Serves(t)) kept.reset();
        if (kept) {
            *palette = MergeRunsWith(
                from, addresses, modes, blocks, t,
                [&](Channels to, const RunsShape&, std::vector<KnownRun>* known) -> PassIndex& {
                    return kept->Begin(from, addresses, modes, blocks, known, to, t);
                });
            kept->End();
        } else {
            *palette = MergeRuns(from, addresses, modes, blocks, t);
        }
        if (pass > kMaxPasses) return -1;
        if (palette->count <= limit) return pass;
    }
}

}  // namespace Orbim::Tex4x4
