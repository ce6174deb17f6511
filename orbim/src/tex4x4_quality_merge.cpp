// Choosing the block palettes the picture keeps, by greedy merging.
//
// A palette (a "run") is one block's four-colour or two-colour fit; run 2b
// is block b's four-colour fit and run 2b + 1 its two-colour fit, so every
// run the merges can use is known from the start and one neighbour tree
// over them all serves every search.  A block on a run takes whichever of
// the run's modes shows it best: a two-colour run in mode 3 or 1, a
// four-colour run whole (mode 2, or 0 with transparent texels) or either
// half of it as a two-colour run (address + 0 or + 1).
//
// Identical runs are merged first, then steps are taken from a queue
// ordered by the error a step adds per entry it saves.  A step's cost is
// computed when it is queued; when it comes up and its run has since taken
// on blocks, or its target has gone, it is costed again and queued anew, so
// each step taken is the cheapest known.  A four-colour run weighs giving
// way to its first block's two-colour fit; a two-colour run weighs moving
// its blocks (the error measured on up to 16 of them) to its nearest runs.
// Those are found once for every block's two-colour fit, on all cores,
// before any step; a neighbour that has gone stands for the run its blocks
// went to, and only a run left without any is searched again.  A run that
// comes to life is costed only once the steps taken reach the cost of the
// step that made it.
#include "tex4x4_quality_merge.h"

#include <algorithm>
#include <limits>
#include <queue>
#include <unordered_map>

#include "tex4x4_quality_neighbours.h"
#include "worker_threads.h"

namespace Orbim::Tex4x4 {
namespace {

constexpr unsigned kNeighbours = 4;
constexpr size_t kSampledMembers = 16;
constexpr size_t kRunsPerTask = 512;
constexpr uint8_t kEmptyBlockMode = 1;
constexpr uint32_t kNoRun = UINT32_MAX;

bool IsFour(uint32_t run) { return run % 2 == 0; }
unsigned EntriesOf(uint32_t run) { return IsFour(run) ? 4 : 2; }
uint32_t FourOf(uint32_t block) { return 2 * block; }
uint32_t TwoOf(uint32_t block) { return 2 * block + 1; }

// How a block shows through a run.
struct Use {
    uint8_t mode = kEmptyBlockMode;
    uint8_t offset = 0;  // in pairs of entries
    uint32_t error = 0;
};

// A step: run `run`'s blocks move to `target`.  The target is run + 1 (the
// two-colour fit of a four-colour run's block) for a downgrade, else a
// living run.
struct Step {
    double cost = std::numeric_limits<double>::infinity();
    uint32_t run = kNoRun, target = kNoRun, version = 0;
    bool operator>(const Step& o) const
    {
        if (cost != o.cost) return cost > o.cost;
        return run != o.run ? run > o.run : target > o.target;
    }
};

// A run's nearest runs, as last found.
struct Neighbours {
    uint32_t run[kNeighbours];
    unsigned count = 0;
};

uint8_t Luminance(Rgb c) { return uint8_t((77 * c.r + 151 * c.g + 28 * c.b) >> 8); }

class Merger {
public:
    Merger(const std::vector<QualityBlock>& blocks, const std::vector<BlockFits>& fits,
           unsigned threads)
        : blocks_(blocks),
          fits_(fits),
          threads_(threads),
          members_(2 * blocks.size()),
          version_(2 * blocks.size()),
          use_(blocks.size()),
          runOf_(blocks.size(), kNoRun),
          neighbours_(2 * blocks.size()),
          successor_(2 * blocks.size(), kNoRun),
          tree_(Features())
    {
    }

    SharedBlockPalettes Run(size_t budget)
    {
        StartRuns();
        FindNeighbours();
        std::vector<uint32_t> living;
        for (uint32_t r = 0; r < members_.size(); ++r)
            if (tree_.IsAlive(r)) living.push_back(r);
        std::vector<Step> first(living.size());
        RunChunks(living.size(), kRunsPerTask, threads_, [&](size_t begin, size_t end, unsigned) {
            for (size_t i = begin; i < end; ++i) first[i] = Cheapest(living[i]);
        });
        for (const Step& s : first)
            if (s.run != kNoRun) queue_.push(s);
        TakeSteps(budget);
        return Layout();
    }

private:
    const Color5* Stored(uint32_t run) const
    {
        const BlockFits& f = fits_[run / 2];
        return IsFour(run) ? f.four.stored : f.two.stored;
    }
    bool HasOpaque(uint32_t block) const { return blocks_[block].opaque != 0; }

    std::vector<NeighbourTree::Point> Features() const
    {
        std::vector<NeighbourTree::Point> points(members_.size());
        RunChunks(points.size(), kRunsPerTask, threads_, [&](size_t begin, size_t end, unsigned) {
            for (size_t r = begin; r < end; ++r) points[r] = Feature(uint32_t(r));
        });
        return points;
    }

    // A run's place among its neighbours: its brightest and its darkest
    // shown colour.
    NeighbourTree::Point Feature(uint32_t run) const
    {
        const BlockFits& f = fits_[run / 2];
        const ShownColors shown = IsFour(run) ? ShowBlockColors(f.four.mode, f.four.stored)
                                              : ShowBlockColors(3, f.two.stored);
        const unsigned count = IsFour(run) ? shown.count : 2;
        Rgb hi = shown.color[0], lo = shown.color[0];
        for (unsigned i = 1; i < count; ++i) {
            if (Luminance(shown.color[i]) > Luminance(hi)) hi = shown.color[i];
            if (Luminance(shown.color[i]) < Luminance(lo)) lo = shown.color[i];
        }
        return {hi.r, hi.g, hi.b, lo.r, lo.g, lo.b};
    }

    // The palettes a block can show through a run, by whether it has
    // transparent texels: the pair (from the start, or the second half of a
    // four-colour run) and, for a four-colour run, the whole.
    struct Views {
        ShownColors shown[3];
        Use use[3];
        unsigned count = 0;
        void Add(const Color5* stored, uint8_t mode, uint8_t offset)
        {
            shown[count] = ShowBlockColors(mode, stored + 2 * offset);
            use[count++] = {mode, offset, 0};
        }
    };

    Views ViewsOf(uint32_t run, bool transparent) const
    {
        const Color5* stored = Stored(run);
        Views v;
        v.Add(stored, transparent ? 1 : 3, 0);
        if (!IsFour(run)) return v;
        v.Add(stored, transparent ? 1 : 3, 1);
        v.Add(stored, transparent ? 0 : 2, 0);
        return v;
    }

    // A run's views for blocks with and without transparent texels, each
    // made when first needed.
    class RunViews {
    public:
        RunViews(const Merger& merger, uint32_t run) : merger_(merger), run_(run) {}
        const Views& For(uint32_t block)
        {
            const bool transparent = merger_.blocks_[block].transparent();
            if (!made_[transparent]) views_[transparent] = merger_.ViewsOf(run_, transparent);
            made_[transparent] = true;
            return views_[transparent];
        }

    private:
        const Merger& merger_;
        uint32_t run_;
        Views views_[2];
        bool made_[2] = {};
    };

    Use BestUse(uint32_t block, const Views& v) const
    {
        Use best;
        best.error = UINT32_MAX;
        for (unsigned i = 0; i < v.count; ++i) {
            const uint32_t error = BlockError(blocks_[block], v.shown[i]);
            if (error < best.error) best = v.use[i], best.error = error;
        }
        return best;
    }

    // The key of a run's colours as a set, for finding identical runs.
    uint64_t Key(uint32_t run) const
    {
        const BlockFits& f = fits_[run / 2];
        const unsigned kind = IsFour(run) ? (f.four.mode == 0 ? 2 : 1) : 0;
        const unsigned sorted = kind == 0 ? 2 : kind == 1 ? 4 : 3;
        uint16_t words[kBlockColors] = {};
        for (unsigned i = 0; i < EntriesOf(run); ++i) {
            const Color5 c = Stored(run)[i];
            words[i] = uint16_t(c.r | c.g << 5 | c.b << 10);
        }
        for (unsigned i = 1; i < sorted; ++i)  // insertion sort of at most four words
            for (unsigned j = i; j > 0 && words[j - 1] > words[j]; --j)
                std::swap(words[j - 1], words[j]);
        uint64_t key = kind;
        for (uint16_t w : words) key = key << 15 | w;
        return key;
    }

    // Each block on its best fit, identical runs merged into the first.
    void StartRuns()
    {
        std::unordered_map<uint64_t, uint32_t> firstOf;
        for (uint32_t b = 0; b < blocks_.size(); ++b) {
            if (!HasOpaque(b)) continue;
            const uint32_t own = fits_[b].four.error < fits_[b].two.error ? FourOf(b) : TwoOf(b);
            const uint32_t run = firstOf.try_emplace(Key(own), own).first->second;
            runOf_[b] = run;
            members_[run].push_back(b);
        }
        RunChunks(blocks_.size(), kRunsPerTask, threads_, [&](size_t begin, size_t end, unsigned) {
            for (size_t b = begin; b < end; ++b)
                if (HasOpaque(uint32_t(b)))
                    use_[b] = BestUse(uint32_t(b), ViewsOf(runOf_[b], blocks_[b].transparent()));
        });
        for (uint32_t r = 0; r < members_.size(); ++r) {
            if (members_[r].empty()) continue;
            tree_.SetAlive(r, true);
            entries_ += EntriesOf(r);
        }
    }

    // The nearest runs of every block's two-colour fit, on all cores, among
    // the living runs and every two-colour fit that may yet come to life:
    // blocks whose four-colour fits give way to their two-colour fits mostly
    // lie together, and their fits then merge with each other.
    void FindNeighbours()
    {
        std::vector<uint32_t> dormant;
        for (uint32_t b = 0; b < blocks_.size(); ++b)
            if (HasOpaque(b) && !tree_.IsAlive(TwoOf(b))) dormant.push_back(TwoOf(b));
        for (uint32_t r : dormant) tree_.SetAlive(r, true);
        RunChunks(blocks_.size(), kRunsPerTask, threads_, [&](size_t begin, size_t end, unsigned) {
            for (size_t b = begin; b < end; ++b) {
                Neighbours& near = neighbours_[TwoOf(uint32_t(b))];
                if (HasOpaque(uint32_t(b)))
                    near.count = tree_.Nearest(TwoOf(uint32_t(b)), kNeighbours, near.run);
            }
        });
        for (uint32_t r : dormant) tree_.SetAlive(r, false);
    }

    // The error added by moving run's blocks to target, from at most
    // kSampledMembers of them spread over the run; infinite once it is
    // clearly above `bound` (the cheapest move found before).
    double MoveError(uint32_t run, uint32_t target, double bound) const
    {
        RunViews views(*this, target);
        const std::vector<uint32_t>& members = members_[run];
        const size_t sampled = std::min(members.size(), kSampledMembers);
        const double scale = double(members.size()) / sampled;
        int64_t added = 0;
        for (size_t i = 0; i < sampled; ++i) {
            const uint32_t b = members[i * members.size() / sampled];
            added += int64_t(BestUse(b, views.For(b)).error) - use_[b].error;
            if (added * scale > bound) return std::numeric_limits<double>::infinity();
        }
        return added * scale;
    }

    // The cheapest step of a run.  A two-colour run's nearest runs are
    // searched again only once none of those found before lives on.
    Step Cheapest(uint32_t run)
    {
        Step best;
        const double saved = EntriesOf(run);
        auto consider = [&](uint32_t target) {
            const double added = MoveError(run, target, best.cost * saved);
            const Step s{added / saved, run, target, version_[run]};
            if (best > s) best = s;
        };
        if (IsFour(run)) {
            consider(run + 1);
            return best;
        }
        Neighbours& near = Living(run);
        if (near.count == 0) near.count = tree_.Nearest(run, kNeighbours, near.run);
        for (unsigned i = 0; i < near.count; ++i) consider(near.run[i]);
        return best;
    }

    // The run's neighbours found before, each gone one replaced by the run
    // its blocks went to, without repeats or the run itself.
    Neighbours& Living(uint32_t run)
    {
        Neighbours& near = neighbours_[run];
        unsigned kept = 0;
        for (unsigned i = 0; i < near.count; ++i) {
            uint32_t r = near.run[i];
            while (!tree_.IsAlive(r) && successor_[r] != kNoRun) r = successor_[r];
            if (r == run || !tree_.IsAlive(r) ||
                std::find(near.run, near.run + kept, r) != near.run + kept)
                continue;
            near.run[kept++] = r;
        }
        near.count = kept;
        return near;
    }

    bool Current(const Step& s) const
    {
        const bool downgrade = IsFour(s.run) && s.target == s.run + 1;
        return s.version == version_[s.run] && (downgrade || tree_.IsAlive(s.target));
    }

    void TakeSteps(size_t budget)
    {
        while (!queue_.empty()) {
            const Step s = queue_.top();
            if (entries_ <= budget && s.cost > 0) break;
            queue_.pop();
            if (!tree_.IsAlive(s.run)) continue;
            if (!Current(s)) {
                const Step again = Cheapest(s.run);
                if (again.run != kNoRun) queue_.push(again);
                continue;
            }
            Move(s);
        }
    }

    void Move(const Step& step)
    {
        const uint32_t run = step.run, target = step.target;
        const bool revived = !tree_.IsAlive(target);
        RunViews views(*this, target);
        for (uint32_t b : members_[run]) {
            use_[b] = BestUse(b, views.For(b));
            runOf_[b] = target;
            members_[target].push_back(b);
        }
        members_[run].clear();
        members_[run].shrink_to_fit();
        successor_[run] = target;
        tree_.SetAlive(run, false);
        entries_ -= EntriesOf(run);
        ++version_[target];
        if (!revived) return;
        tree_.SetAlive(target, true);
        entries_ += EntriesOf(target);
        // The new run's own steps are costed when they could come next: the
        // steps taken cost more and more, so not before this one's cost.
        queue_.push({step.cost, target, kNoRun, version_[target] - 1});
    }

    // The living runs in the order of their first blocks.
    SharedBlockPalettes Layout() const
    {
        SharedBlockPalettes out;
        out.address.assign(blocks_.size(), 0);
        out.mode.assign(blocks_.size(), kEmptyBlockMode);
        std::vector<uint32_t> placedAt(members_.size(), kNoRun);
        for (uint32_t b = 0; b < blocks_.size(); ++b) {
            const uint32_t run = runOf_[b];
            if (run == kNoRun) continue;
            if (placedAt[run] == kNoRun) {
                placedAt[run] = uint32_t(out.palette.size() / 2);
                out.palette.insert(out.palette.end(), Stored(run), Stored(run) + EntriesOf(run));
            }
            out.address[b] = placedAt[run] + use_[b].offset;
            out.mode[b] = use_[b].mode;
        }
        return out;
    }

    const std::vector<QualityBlock>& blocks_;
    const std::vector<BlockFits>& fits_;
    const unsigned threads_;
    std::vector<std::vector<uint32_t>> members_;  // by run
    std::vector<uint32_t> version_;               // by run: bumped when it takes on blocks
    std::vector<Use> use_;                        // by block
    std::vector<uint32_t> runOf_;                 // by block
    std::vector<Neighbours> neighbours_;          // by run: the nearest found last
    std::vector<uint32_t> successor_;             // by run: where a gone run's blocks went
    NeighbourTree tree_;
    size_t entries_ = 0;
    std::priority_queue<Step, std::vector<Step>, std::greater<Step>> queue_;
};

}  // namespace

SharedBlockPalettes ShareBlockPalettes(const std::vector<QualityBlock>& blocks,
                                       const std::vector<BlockFits>& fits, size_t budget,
                                       unsigned threads)
{
    return Merger(blocks, fits, threads).Run(budget);
}

}  // namespace Orbim::Tex4x4
