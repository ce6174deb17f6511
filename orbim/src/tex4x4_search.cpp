// The exhaustive colour search of a 4x4 block.  Every choice of k positions
// of the block's colour list (k = 2, 3 or 4) is a candidate palette; its error
// is the sum, over the whole list, of each colour's distance to the nearest
// palette colour, and the first choice in lexicographic order of positions
// with the smallest error wins.  Which positions win matters, not only which
// colours: the final luminance sort exchanges entries, so colours of equal
// luminance come out in an order that depends on the trial order.
//
// Up to 1820 choices of 16 positions make this the costly step of the
// conversion, so the search finds the same winner with less work:
//  - distances between the list's distinct colours are computed once, and
//    each distinct colour counts with its number of list entries;
//  - a partial choice is dropped as soon as even the nearest colours still
//    available after it cannot bring its error below the best so far: only
//    a strictly smaller error can replace the best;
//  - at each level only the first position of each colour is tried: a later
//    position with the same colour leads to the same palettes, later in the
//    order, and so can never win;
//  - an error of 0 ends the search, as no later choice could replace it.
#include <algorithm>
#include <climits>
#include <cstring>

#include "tex4x4_pickers.h"

namespace Orbim::Tex4x4 {
namespace {

// A block's 16 lanes of weighted distances, handled four at a time: the
// compiler does not turn the plain loops over them into vector code, and
// these loops are nearly all of the search's work.
typedef uint32_t Quad __attribute__((vector_size(16)));
constexpr unsigned kQuadLanes = 4;

inline Quad LoadQuad(const uint32_t* lanes)
{
    Quad q;
    std::memcpy(&q, lanes, sizeof q);
    return q;
}

inline Quad MinQuad(Quad a, Quad b)
{
    const Quad less = (Quad)(a < b);
    return (a & less) | (b & ~less);
}

// out = the smaller of a and b, lane by lane (out may be a or b).
inline void LaneMin(const uint32_t* a, const uint32_t* b, uint32_t* out)
{
    for (unsigned i = 0; i < kBlockTexels; i += kQuadLanes) {
        const Quad m = MinQuad(LoadQuad(a + i), LoadQuad(b + i));
        std::memcpy(out + i, &m, sizeof m);
    }
}

// The sum of the lanes, wrapping round 32 bits like the plain sum.
inline uint32_t LaneSum(const uint32_t* lanes)
{
    Quad sum = LoadQuad(lanes);
    for (unsigned i = kQuadLanes; i < kBlockTexels; i += kQuadLanes) sum += LoadQuad(lanes + i);
    return sum[0] + sum[1] + sum[2] + sum[3];
}

// The sum over the lanes of how far b lies below a (0 where it does not).
inline uint32_t LaneGainSum(const uint32_t* a, const uint32_t* b)
{
    Quad sum = {};
    for (unsigned i = 0; i < kBlockTexels; i += kQuadLanes) {
        const Quad x = LoadQuad(a + i);
        sum += x - MinQuad(x, LoadQuad(b + i));
    }
    return sum[0] + sum[1] + sum[2] + sum[3];
}

// Per-colour arrays have a lane for each of the 16 possible distinct colours,
// and hold distances already multiplied by the colour's weight (a weighted
// minimum is the minimum of the weighted values).  Lanes past the block's own
// colours stay 0, so every loop runs over all lanes without a branch, four
// lanes to a vector.  A weight is at most 14 when there are three
// colours, so a weighted distance fits 32 bits.
class ColorSearch {
public:
    ColorSearch(const Rgb* list, unsigned count, unsigned choose, bool linear, bool transparent)
        : list_(list),
          count_(count),
          choose_(choose),
          linear_(linear),
          transparent_(transparent),
          distinct_(FindDistinctColors(list, count))
    {
        PrepareDistances();
        if (!linear_) best_ = GreedyError() + 1;
        uint32_t unset[kBlockTexels];
        std::fill_n(unset, kBlockTexels, UINT32_MAX);
        Descend(0, 0, unset);
    }

    // The winning choice as trial palette: the first chosen position goes to
    // the last entry, the last chosen position to entry 0.
    BlockPalette Best() const
    {
        BlockPalette out;
        out.count = choose_;
        for (unsigned m = 0; m < choose_; ++m) out.color[choose_ - 1 - m] = list_[bestPos_[m]];
        return out;
    }

private:
    void PrepareDistances()
    {
        const unsigned n = distinct_.count;
        for (unsigned e = 0; e < n; ++e) {
            lanes_.r[e] = distinct_.color[e].r, lanes_.g[e] = distinct_.color[e].g,
            lanes_.b[e] = distinct_.color[e].b;
            lanes_.weight[e] = distinct_.weight[e];
        }
        for (unsigned a = 0; a < n; ++a)
            for (unsigned e = 0; e < n; ++e)
                distance_[a][e] =
                    distinct_.weight[e] * ColorDistance(distinct_.color[a], distinct_.color[e]);
        // nearestFrom_[p][e]: weighted distance from distinct colour e to the
        // nearest colour at list position p or later.
        std::fill_n(nearestFrom_[count_], kBlockTexels, UINT32_MAX);
        for (unsigned p = count_; p-- > 0;)
            LaneMin(nearestFrom_[p + 1], distance_[distinct_.of[p]], nearestFrom_[p]);
    }

    void Descend(unsigned level, unsigned from, const uint32_t* nearest)
    {
        if (level >= kBlockColors) return;  // never: choose_ is at most 4
        bool tried[kBlockTexels] = {};
        for (unsigned p = from; p + (choose_ - level) <= count_ && !finished_; ++p) {
            const unsigned id = distinct_.of[p];
            if (tried[id]) continue;
            tried[id] = true;
            pos_[level] = p;
            uint32_t next[kBlockTexels];
            LaneMin(nearest, distance_[id], next);
            if (level + 1 == choose_)
                Evaluate(next);
            else if (linear_ || LowerBound(next, p + 1, choose_ - level - 1) < best_)
                Descend(level + 1, p + 1, next);
        }
    }

    // The error of a choice built one colour at a time, each the best addition
    // to the ones before.  The winner's error is at most this, so the search
    // may drop from the start every partial choice that cannot get below it +
    // 1; the winner, the first choice of least error, is still found first.
    uint32_t GreedyError() const
    {
        uint32_t nearest[kBlockTexels];
        std::fill_n(nearest, kBlockTexels, UINT32_MAX);
        uint32_t error = UINT32_MAX;
        for (unsigned step = 0; step < choose_; ++step) {
            unsigned pick = 0;
            error = UINT32_MAX;
            for (unsigned c = 0; c < distinct_.count; ++c) {
                uint32_t trial[kBlockTexels];
                LaneMin(nearest, distance_[c], trial);
                if (Error(trial) < error) error = Error(trial), pick = c;
            }
            LaneMin(nearest, distance_[pick], nearest);
        }
        return error;
    }

    static uint32_t Error(const uint32_t* nearest) { return LaneSum(nearest); }

    // A bound on the least error any completion of a partial choice can reach,
    // the larger of two: every colour gets its nearest colour among the
    // positions still open; or the current error less the `remaining` largest
    // gains a single open colour would bring (added colours cannot gain more
    // together than each would alone).
    uint32_t LowerBound(const uint32_t* nearest, unsigned from, unsigned remaining) const
    {
        uint32_t open[kBlockTexels];
        LaneMin(nearest, nearestFrom_[from], open);
        const uint32_t openBound = Error(open);
        // With one colour left to add the gains would cost as much as trying
        // each colour.
        if (remaining < 2 || openBound >= best_) return openBound;
        const uint32_t error = Error(nearest);
        uint32_t top[kBlockColors] = {};  // largest gains, largest first
        bool seen[kBlockTexels] = {};
        for (unsigned q = from; q < count_; ++q) {
            const unsigned id = distinct_.of[q];
            if (seen[id]) continue;
            seen[id] = true;
            uint32_t gain = Gain(nearest, id);
            for (unsigned i = 0; i < remaining; ++i)
                if (gain > top[i]) std::swap(gain, top[i]);
        }
        uint64_t gains = 0;  // each gain is below the error, their sum may not fit 32 bits
        for (unsigned i = 0; i < remaining; ++i) gains += top[i];
        return std::max(openBound, error > gains ? uint32_t(error - gains) : 0);
    }

    // How much adding colour `id` would lower the error.
    uint32_t Gain(const uint32_t* nearest, unsigned id) const
    {
        return LaneGainSum(nearest, distance_[id]);
    }

    void Evaluate(uint32_t* nearest)
    {
        if (linear_) AddMixes(nearest);
        const uint32_t error = Error(nearest);
        if (error >= best_) return;
        best_ = error;
        std::copy_n(pos_, choose_, bestPos_);
        finished_ = error == 0;
    }

    // A two-colour trial also shows the colours the hardware mixes from it.
    void AddMixes(uint32_t* nearest) const
    {
        // Trial entry 0 is the later position's colour, entry 1 the earlier one's.
        Rgb mixes[kBlockColors] = {list_[pos_[1]], list_[pos_[0]]};
        const unsigned entries = ExpandLinear(mixes, transparent_);
        for (unsigned m = 2; m < entries; ++m)
            for (unsigned i = 0; i < kBlockTexels; i += kQuadLanes) {
                const Quad dr = 30 * (LoadQuad(lanes_.r + i) - mixes[m].r),
                           dg = 59 * (LoadQuad(lanes_.g + i) - mixes[m].g),
                           db = 11 * (LoadQuad(lanes_.b + i) - mixes[m].b);
                // The squares of the signed differences, in wrapping 32-bit arithmetic.
                const Quad d = LoadQuad(lanes_.weight + i) * (dr * dr + dg * dg + db * db);
                const Quad m2 = MinQuad(LoadQuad(nearest + i), d);
                std::memcpy(nearest + i, &m2, sizeof m2);
            }
    }

    // The distinct colours and weights lane by lane, for the mixes' distances.
    struct Lanes {
        uint32_t r[kBlockTexels] = {}, g[kBlockTexels] = {}, b[kBlockTexels] = {};
        uint32_t weight[kBlockTexels] = {};
    } lanes_;

    const Rgb* list_;
    unsigned count_, choose_;
    bool linear_, transparent_;
    DistinctColors distinct_;
    uint32_t distance_[kBlockTexels][kBlockTexels] = {};
    uint32_t nearestFrom_[kBlockTexels + 1][kBlockTexels];
    unsigned pos_[kBlockColors] = {}, bestPos_[kBlockColors] = {};
    uint32_t best_ = UINT32_MAX;
    bool finished_ = false;
};

}  // namespace

BlockPalette PickRoundRobin(const Rgb* list, unsigned count, bool transparent, bool linear)
{
    const unsigned choose = linear ? 2 : transparent ? 3 : 4;
    if (count < choose) {
        const DistinctColors distinct = FindDistinctColors(list, count);
        return PlaceFewColors(distinct.color, distinct.count, transparent);
    }
    BlockPalette out = ColorSearch(list, count, choose, linear, transparent).Best();
    SortByLuminance(out.color, choose);
    std::swap(out.color[1], out.color[choose - 1]);
    if (choose == 4) std::swap(out.color[2], out.color[3]);
    return out;
}

}  // namespace Orbim::Tex4x4
