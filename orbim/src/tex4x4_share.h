// Sharing block palettes in the texture's one large palette.  A block's
// colours are a run of entries starting at an even entry; a block may reuse a
// run placed before if every colour matches within a per-channel tolerance,
// and the first matching even position is the one taken.  Finding it by
// comparing with every placed position would be quadratic in the number of
// blocks, so placed positions are kept in an index (RunIndex) that finds the
// same first position.
//
// The k-d trees behind the index are in tex4x4_kd_tree, the index and the
// merge in tex4x4_run_index, the reduction passes in tex4x4_reduction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tex4x4_colors.h"

namespace Orbim::Tex4x4 {

// The largest number of entries the shared palette may hold: block
// addresses count in pairs of entries and have 14 bits.
constexpr unsigned kMaxSharedColors = 32768;

// Absolute per-channel differences allowed between matching colours.
struct Tolerance {
    uint8_t r = 0, g = 0, b = 0;
};

// A palette laid out as the texture keeps it: one array per channel.
struct Channels {
    uint8_t* r;
    uint8_t* g;
    uint8_t* b;
    Rgb Get(unsigned i) const { return {r[i], g[i], b[i]}; }
    // The k entries from `pos` into `run`.
    void GetRun(unsigned pos, unsigned k, Rgb* run) const
    {
        for (unsigned j = 0; j < k; ++j) run[j] = Get(pos + j);
    }
    void Set(unsigned i, Rgb c) const { r[i] = c.r, g[i] = c.g, b[i] = c.b; }
};

// Whether `run` (k colours) matches the k entries from `pos` of `palette`.
bool RunMatches(const Rgb* run, unsigned k, Channels palette, unsigned pos, Tolerance t);

// The first even position p with p + k <= count whose entries match `run`,
// or -1.  This is the plain scan; RunIndex finds the same position faster.
int FindRunByScan(const Rgb* run, unsigned k, Channels palette, unsigned count, Tolerance t);

class ExactRuns;

// Indexes the even positions of a palette that grows at its end.  Runs of up
// to `width` colours can be looked up; Find returns what FindRunByScan would.
// The index reads placed entries through `palette`, which must stay valid.
// Without tolerance, runs are looked up by hash instead (ExactRuns).
class RunIndex {
public:
    RunIndex(Channels palette, unsigned width, Tolerance t);
    ~RunIndex();
    // Entries below `count` are now placed (count only grows).
    void Grow(unsigned count);
    int Find(const Rgb* run, unsigned k);

    // With tolerance, runs looked up one after the other can first be
    // searched among the positions placed long before, many at once on
    // several threads, and each lookup then finished in turn:
    // FinishFind(run, k, SearchAhead(run, k, stack)) is Find(run, k) as long
    // as at most AheadRoom() positions were indexed in between (a position is
    // indexed once its `width` entries are placed).
    bool SearchesAhead() const { return forest_ != nullptr; }
    size_t AheadRoom() const;
    uint32_t SearchAhead(const Rgb* run, unsigned k, std::vector<uint64_t>& stack) const;
    int FinishFind(const Rgb* run, unsigned k, uint32_t ahead);

private:
    struct Forest;
    Channels palette_;
    unsigned width_;
    Tolerance tolerance_;
    unsigned count_ = 0;
    unsigned indexed_ = 0;              // even positions below this one are in the forest
    std::unique_ptr<Forest> forest_;    // with tolerance
    std::unique_ptr<ExactRuns> exact_;  // without
    std::vector<uint64_t> stack_;
};

// The shared palette rebuilt by MergeRuns, channel by channel; only the
// first `count` entries are used.
struct MergedPalette {
    std::vector<uint8_t> r, g, b;
    unsigned count = 0;
};

// Rebuilds a shared palette with matching runs merged: each block's run
// (2 colours for an odd mode, 4 for an even one, from entry 2 x address) is
// looked up among the runs already copied and, without a match, copied.
// The blocks' addresses are rewritten to the new palette.
MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
                        Tolerance t);

// Brings a shared palette down to at most `limit` entries by merging runs in
// passes of growing tolerance.  Each pass first raises every step count of
// `steps` below 254 by one.  Returns the number of passes, or -1 when the
// 31st pass was needed (it runs, but its result no longer counts).
int ReduceRuns(MergedPalette* palette, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
               Tolerance steps, unsigned limit = kMaxSharedColors);

// The tolerance for a setting counted in 5-bit steps: eight 8-bit values per
// step; the product is kept to 8 bits, so 32 steps wrap round to 0.
inline uint8_t ToleranceOfSteps(uint8_t steps) { return uint8_t(steps * 8); }

}  // namespace Orbim::Tex4x4
