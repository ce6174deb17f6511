// k-d trees over the points of placed block palettes.  A point is up to 12
// byte values (the channels of up to four palette entries) and a position; a
// search asks for the smallest position among the points inside a box.
//
// A Tree holds a fixed set of points.  Each node knows the bounds of its
// points and the smallest position below it, so subtrees outside the box, or
// unable to hold a smaller match than the one found, are skipped.  Points
// are compared 16 bytes at a time.  A PointForest takes points one by one in
// increasing position and keeps them as trees by the logarithmic method: new
// points gather in a short buffer; when it is full it is merged with the
// smaller trees into one tree twice as large as the largest of them.  Tree i
// then holds only positions older (smaller) than those of the trees below it,
// so a search goes through the largest tree first (once the oldest tree has a
// match, the newer ones are skipped at their roots).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tex4x4_colors.h"
#include "worker_threads.h"

namespace Orbim::Tex4x4 {

constexpr unsigned kMaxDims = 3 * kBlockColors;
constexpr unsigned kLeafPoints = 16;

// A point: the channels of up to four entries, then its position.  The 16
// bytes are compared at once; the box leaves bytes 12 to 15 unbounded.
struct Point {
    uint8_t v[kMaxDims];
    uint32_t pos;
};
constexpr unsigned kLanes = 16;
static_assert(sizeof(Point) == kLanes);

typedef uint8_t Lanes __attribute__((vector_size(kLanes)));

inline Lanes Load(const uint8_t* bytes)
{
    Lanes v;
    std::memcpy(&v, bytes, kLanes);
    return v;
}

template <typename Mask>
inline bool NoneSet(Mask m)
{
    uint64_t half[2];
    std::memcpy(half, &m, kLanes);
    return (half[0] | half[1]) == 0;
}

inline Lanes Min(Lanes a, Lanes b)
{
    const Lanes less = (Lanes)(a < b);
    return (a & less) | (b & ~less);
}
inline Lanes Max(Lanes a, Lanes b) { return Min(a, b) ^ a ^ b; }

// Whether every value lies within its bounds.
inline bool Within(const uint8_t* v, const uint8_t* lo, const uint8_t* hi)
{
    const Lanes x = Load(v);
    return NoneSet((x < Load(lo)) | (x > Load(hi)));
}

// Whether the ranges [lo, hi] and [boxLo, boxHi] meet in every dimension.
inline bool Meets(const uint8_t* lo, const uint8_t* hi, const uint8_t* boxLo, const uint8_t* boxHi)
{
    return NoneSet((Load(hi) < Load(boxLo)) | (Load(lo) > Load(boxHi)));
}

// Bit i is set when lane i of a comparison's result is set.
inline unsigned LaneBits(Lanes mask)
{
#if defined(__SSE2__)
    return unsigned(__builtin_ia32_pmovmskb128((__attribute__((vector_size(16))) char)mask));
#else
    uint8_t lane[kLanes];
    std::memcpy(lane, &mask, kLanes);
    unsigned bits = 0;
    for (unsigned i = 0; i < kLanes; ++i) bits |= unsigned(lane[i] & 1) << i;
    return bits;
#endif
}

inline Lanes AddSaturated(Lanes a, Lanes b) { return a + Min(b, ~a); }
inline Lanes SubtractSaturated(Lanes a, Lanes b) { return a - Min(a, b); }

// The search box; dimensions the run does not reach are unbounded.
struct Box {
    uint8_t lo[kLanes], hi[kLanes];
    unsigned dims;  // the bounded dimensions: 0 to dims - 1
    bool Contains(const Point& p) const { return Within(p.v, lo, hi); }
};

// The points of a leaf dimension by dimension, so that one comparison tests
// one dimension of all of them, and testing stops at the first dimension no
// point passes (most leaves a search reaches hold no match).
struct LeafBlock {
    uint8_t dim[kMaxDims][kLanes];
};
static_assert(kLeafPoints <= kLanes);

// Bit i is set when point i of the leaf's `count` lies in the box.
inline unsigned LeafMatches(const LeafBlock& block, unsigned count, const Box& box)
{
    static constexpr Lanes kLaneIndex = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Lanes inside = (Lanes)(kLaneIndex < uint8_t(count));
    for (unsigned d = 0; d < box.dims; ++d) {
        const Lanes x = Load(block.dim[d]);
        inside &= (Lanes)(x >= box.lo[d]) & (Lanes)(x <= box.hi[d]);
        if (NoneSet(inside)) return 0;
    }
    return LaneBits(inside);
}

// A k-d tree over a fixed set of points, its nodes in preorder (a node's
// left child follows it).  Each node keeps the bounds of its points and their
// smallest position, so a search skips every subtree that lies outside the
// box in some dimension or cannot improve on the match already found.
class Tree {
public:
    Tree(std::vector<Point> points, unsigned dims);

    std::vector<Point>& Points() { return points_; }
    const std::vector<Point>& Points() const { return points_; }

    // Takes every point out of searches until it is activated.  The position
    // each point was built with stays as its key, for Collect.
    void DeactivateAll();
    uint32_t Key(unsigned slot) const { return keys_[slot]; }

    // Gives the point in `slot` its position.  Positions are activated in
    // increasing order, so the nodes above stop changing at the first one that
    // already holds an active point.
    void Activate(unsigned slot, uint32_t pos)
    {
        points_[slot].pos = pos;
        for (unsigned id = leafOf_[slot];; id = nodes_[id].parent) {
            if (nodes_[id].minPos <= pos) return;
            nodes_[id].minPos = pos;
            if (id == 0) return;
        }
    }

    // Gives each point of `activations` (slot, position) its position, as
    // Activate would one by one, the positions in any order: every node's
    // smallest position is worked out anew in one pass from the deepest
    // nodes up, cheaper than walking up from each of many scattered leaves.
    void ActivateMany(const std::vector<std::pair<unsigned, uint32_t>>& activations);

    // Handles one node of a search: drops it, scans its points or hands its
    // two children to `queue(child, smallest position below it)`.
    template <typename Queue>
    void Visit(const Box& box, unsigned id, uint32_t& best, Queue&& queue) const
    {
        const Node& n = nodes_[id];
        if (n.minPos >= best || !Meets(n.lo, n.hi, box.lo, box.hi)) return;
        if (n.right == 0) {
            for (unsigned bits = LeafMatches(blocks_[n.block], n.end - n.begin, box); bits;
                 bits &= bits - 1)
                best = std::min(best, points_[n.begin + unsigned(__builtin_ctz(bits))].pos);
            return;
        }
        queue(n.right, nodes_[n.right].minPos);
        queue(id + 1, nodes_[id + 1].minPos);
    }

    // The points to collect for one query of CollectMany: those within the
    // walk's reach of `centre` in every dimension and whose key is below
    // `keyLimit`.
    struct Query {
        uint8_t centre[kMaxDims];
        uint32_t keyLimit;
    };

    // Collects for many queries in one walk of the tree: each node is handed
    // the queries that may hold points below it, so it is loaded once for all
    // of them rather than once for each, which is what a search of many nodes
    // mostly waits for.  `reach` is the largest difference allowed in each
    // dimension (255: unbounded).  A node widened by the reach is tested
    // against a query's centre, so a test costs one comparison of 16 bytes.
    // `take(worker, query, slot)` returns false once that query wants no more
    // points.
    //
    // With more than one thread the queries are split into contiguous chunks
    // (queries near each other in the list should be near in space), each
    // walked alone by one of `threads` workers.  A query's points, their
    // order and where it stops depend only on that query, so each query is
    // handed exactly what a single walk would hand it, all by one worker.
    template <typename Take>
    void CollectMany(const std::vector<Query>& queries, const uint8_t* reach, unsigned threads,
                     Take&& take) const
    {
        const size_t chunks =
            threads <= 1 ? 1 : std::min(queries.size(), size_t(threads) * kChunksPerThread);
        RunTasks(unsigned(chunks), threads, [&](unsigned chunk, unsigned worker) {
            auto takeOnWorker = [&](uint32_t query, unsigned slot) {
                return take(worker, query, slot);
            };
            CollectChunk(queries, queries.size() * chunk / chunks,
                         queries.size() * (chunk + 1) / chunks, reach, takeOnWorker);
        });
    }

    // Calls `take(slot)` for every point in the box whose key is below
    // `keyLimit`, active or not, until it returns false.  Returns false if
    // stopped that way.
    template <typename Take>
    bool Collect(const Box& box, uint32_t keyLimit, Take&& take, std::vector<uint64_t>& stack) const
    {
        constexpr size_t kAhead = 2;
        stack.assign(1, 0);
        while (!stack.empty()) {
            const unsigned id = unsigned(stack.back());
            stack.pop_back();
            for (size_t a = 1; a <= kAhead && a <= stack.size(); ++a)
                Prefetch(unsigned(stack[stack.size() - a]));
            const Node& n = nodes_[id];
            if (n.minKey >= keyLimit || !Meets(n.lo, n.hi, box.lo, box.hi)) continue;
            if (n.right == 0) {
                for (unsigned bits = LeafMatches(blocks_[n.block], n.end - n.begin, box); bits;
                     bits &= bits - 1) {
                    const unsigned slot = n.begin + unsigned(__builtin_ctz(bits));
                    if (keys_[slot] < keyLimit && !take(slot)) return false;
                }
                continue;
            }
            stack.push_back(n.right);
            stack.push_back(id + 1);
        }
        return true;
    }

    void Prefetch(unsigned id) const { __builtin_prefetch(&nodes_[id]); }

private:
    // A node fills one cache line, so a visit loads one line, never two.
    struct alignas(64) Node {
        uint32_t minPos;
        uint32_t right;  // the right child; 0 for a leaf, which holds points [begin, end)
        uint32_t begin, end;
        uint32_t parent;
        uint32_t minKey;  // the smallest key below, kept when positions change
        uint32_t block;   // a leaf's points in blocks_
        uint8_t lo[kLanes], hi[kLanes];
    };

    // A query on its way down a walk: its centre and its index among the
    // walk's queries, in 16 bytes.  Its key limit is only read at the leaves:
    // a subtree's smallest key seldom rules a query out, as every part of the
    // tree holds points placed early.
    struct Pending {
        uint8_t centre[kMaxDims];
        uint32_t index;
    };
    static_assert(sizeof(Pending) == kLanes);

    struct Walk {
        Lanes reach;
        unsigned dims;  // dimensions from this one on are unbounded
        const std::vector<Query>& queries;
        size_t first;  // the walk takes queries [first, first + closed.size())
        // The queries met by each node of the path walked so far, one list
        // after the other; each query is copied along so that a test reads
        // the list in order instead of the queries at random.
        std::vector<Pending> work;
        std::vector<bool> closed;  // the walk's queries that want no more points
    };

    // Enough chunks for each worker to take several, so that one slow chunk
    // does not leave the others idle; few enough that a chunk's queries still
    // share most of their walk.
    static constexpr size_t kChunksPerThread = 4;

    // One walk for queries [begin, end).
    template <typename Take>
    void CollectChunk(const std::vector<Query>& queries, size_t begin, size_t end,
                      const uint8_t* reach, Take& take) const
    {
        Walk walk{{}, kMaxDims, queries, begin, {}, std::vector<bool>(end - begin)};
        std::memcpy(&walk.reach, reach, kMaxDims);
        while (walk.dims > 0 && reach[walk.dims - 1] == 255) --walk.dims;
        std::memset(reinterpret_cast<uint8_t*>(&walk.reach) + kMaxDims, 255, kLanes - kMaxDims);
        walk.work.resize(2 * (end - begin));
        for (size_t q = begin; q < end; ++q) {
            std::memcpy(walk.work[q - begin].centre, queries[q].centre, kMaxDims);
            walk.work[q - begin].index = uint32_t(q);
        }
        CollectMany(0, 0, end - begin, &walk, take);
    }

    // The queries of work[from, here) that may hold points below node `id`
    // are copied to work[here, ...) and handed to its children, or to its
    // points at a leaf.  `work` only grows: the entries past a list are spare.
    template <typename Take>
    void CollectMany(unsigned id, size_t from, size_t here, Walk* walk, Take& take) const
    {
        const Node& n = nodes_[id];
        // The bounds of the centres whose box meets the node's points.
        const Lanes lo = SubtractSaturated(Load(n.lo), walk->reach);
        const Lanes hi = AddSaturated(Load(n.hi), walk->reach);
        std::vector<Pending>& work = walk->work;
        if (work.size() < here + (here - from)) work.resize(2 * (here + (here - from)));
        // Every query is copied and kept only if it passes: the outcome is
        // too mixed for a branch to guess.
        Pending* list = work.data();
        size_t end = here;
        for (size_t i = from; i < here; ++i) {
            const Lanes x = Load(list[i].centre);
            list[end] = list[i];
            end += NoneSet((x < lo) | (x > hi));
        }
        if (end > here && n.right != 0) {
            CollectMany(id + 1, here, end, walk, take);
            CollectMany(n.right, here, end, walk, take);
        } else {
            for (size_t i = here; i < end; ++i) Scan(n, work[i], walk, take);
        }
    }

    // Hands a query the points of leaf n that lie in its box.
    template <typename Take>
    void Scan(const Node& n, const Pending& pending, Walk* walk, Take& take) const
    {
        if (walk->closed[pending.index - walk->first]) return;
        const uint32_t keyLimit = walk->queries[pending.index].keyLimit;
        if (n.minKey >= keyLimit) return;
        const Lanes centre = Load(pending.centre);
        Box box;
        box.dims = walk->dims;
        const Lanes lo = SubtractSaturated(centre, walk->reach);
        const Lanes hi = AddSaturated(centre, walk->reach);
        std::memcpy(box.lo, &lo, kLanes);
        std::memcpy(box.hi, &hi, kLanes);
        for (unsigned bits = LeafMatches(blocks_[n.block], n.end - n.begin, box); bits;
             bits &= bits - 1) {
            const unsigned slot = n.begin + unsigned(__builtin_ctz(bits));
            if (keys_[slot] < keyLimit && !take(pending.index, slot)) {
                walk->closed[pending.index - walk->first] = true;
                return;
            }
        }
    }

    struct Range;
    void Build(const Range& r, std::vector<Point>& scratch);
    void BuildOnThreads(const Range& all, unsigned threads);
    // Splits a range in two along its widest dimension: returns the left
    // half, and the right one in `right`.
    Range Halve(const Range& r, std::vector<Point>& scratch, Range* right);
    void BuildLeaf(const Range& r);
    // The leaves of a subtree over n points, from leafCounts_ (only read, so
    // that threads may ask at once).
    unsigned LeavesOf(unsigned n) const;
    void Join(const Range& r, unsigned right);
    // Reorders points [lo, hi) so that none before `mid` has a larger value in
    // dimension d than any from `mid` on.
    void SplitAt(unsigned lo, unsigned mid, unsigned hi, unsigned d, std::vector<Point>& scratch);
    // Bytes past the point's dimensions are its position: node bounds keep
    // them too, harmlessly, as the box never bounds them.
    static void Extend(Node* node, const Point& p);
    static void SetBounds(Node* node, Lanes lo, Lanes hi);
    // The dimension of largest extent, judged on a sample of the range.
    unsigned WidestDimension(unsigned lo, unsigned hi) const;

    std::vector<Point> points_;
    unsigned dims_;
    std::vector<uint32_t> leafOf_;  // the leaf holding each slot
    std::vector<Node> nodes_;
    std::vector<LeafBlock> blocks_;
    // (points, leaves) of the tree's range sizes above a leaf's, while building
    std::vector<std::pair<unsigned, unsigned>> leafCounts_;
    std::vector<uint32_t> keys_;  // each slot's key, once positions are deactivated
};

// Searches one tree depth first through a stack, loading the next nodes on
// the stack ahead of their turn so that their memory loads overlap the work on
// the current one.  Suits trees whose points are mostly outside the box.
void SearchTree(const Tree& tree, const Box& box, uint32_t& best, std::vector<uint64_t>& stack);

// Points added one by one, in increasing position, kept as k-d trees by the
// logarithmic method.
//
// The large trees, from kFirstOldTree on, change only once every many points
// (a carry reaches them every 2^kFirstOldTree buffers), and they hold every
// point older than those of the young trees and the buffer.  So a search can
// be split in two: the old trees, searched ahead for many boxes at once on
// several threads while no point is added, then the young part.
class PointForest {
public:
    explicit PointForest(unsigned dims) : dims_(dims) {}

    void Add(const Point& p);

    // Lowers `best` to the smallest position in the box, if smaller.  The
    // largest (oldest) tree goes first: its match prunes the newer ones.
    void Search(const Box& box, uint32_t& best) const;

    // The old trees only; safe on several threads at once, each with a stack
    // of its own.
    void SearchOld(const Box& box, uint32_t& best, std::vector<uint64_t>& stack) const;
    // The young trees and the buffer.
    void SearchYoung(const Box& box, uint32_t& best) const;
    // How many points can be added before the old trees change.
    size_t RoomBeforeOldChange() const;
    bool HasOldTrees() const { return trees_.size() > kFirstOldTree; }
    size_t Added() const { return added_; }

private:
    static constexpr unsigned kFirstOldTree = 7;

    unsigned dims_;
    size_t added_ = 0;
    std::vector<std::unique_ptr<Tree>> trees_;  // trees_[i]: null or 2^i buffers
    std::vector<Point> buffer_;
    mutable std::vector<uint64_t> stack_;
};

}  // namespace Orbim::Tex4x4
