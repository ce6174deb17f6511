// The index of placed block palettes.  Every even position p of the shared
// palette is a point of up to 12 dimensions: the channels of entries p to
// p + width - 1.  A lookup asks for the smallest position whose point lies in
// the box the tolerances draw around the block's colours.
//
// The points live in k-d trees kept by the logarithmic method: new points
// gather in a short buffer; when it is full it is merged with the smaller
// trees into one tree twice as large as the largest of them.  Tree i then
// holds only positions older (smaller) than those of the trees below it, so a
// lookup searches the largest tree first.  Each node knows the bounds of its
// points and the smallest position below it, so subtrees outside the box, or
// unable to hold a smaller match than the one found, are skipped (once the
// oldest tree has a match, the newer ones are skipped at their roots).  Points
// are compared 16 bytes at a time.  Positions
// whose entries are not all placed yet (the last one or two) are compared
// directly.
#include "tex4x4_share.h"

#include <algorithm>
#include <cstring>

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

namespace {

constexpr unsigned kMaxDims = 3 * kBlockColors;
constexpr unsigned kBufferPoints = 64;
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
    uint8_t lane[kLanes];
    std::memcpy(lane, &inside, kLanes);
    unsigned bits = 0;
    for (unsigned i = 0; i < kLanes; ++i) bits |= unsigned(lane[i] & 1) << i;
    return bits;
}

// A k-d tree over a fixed set of points, its nodes in preorder (a node's
// left child follows it).  Each node keeps the bounds of its points and their
// smallest position, so a search skips every subtree that lies outside the
// box in some dimension or cannot improve on the match already found.
class Tree {
public:
    Tree(std::vector<Point> points, unsigned dims)
        : points_(std::move(points)), dims_(dims), leafOf_(points_.size())
    {
        nodes_.reserve(4 * points_.size() / kLeafPoints + 1);
        blocks_.reserve(2 * points_.size() / kLeafPoints + 1);
        Build(0, unsigned(points_.size()), 0);
        scratch_.clear(), scratch_.shrink_to_fit();
    }

    std::vector<Point>& Points() { return points_; }
    const std::vector<Point>& Points() const { return points_; }

    // Takes every point out of searches until it is activated.  The position
    // each point was built with stays as its key, for Collect.
    void DeactivateAll()
    {
        if (keys_.empty())
            for (const Point& p : points_) keys_.push_back(p.pos);
        for (Point& p : points_) p.pos = UINT32_MAX;
        for (Node& n : nodes_) n.minPos = UINT32_MAX;
    }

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

    // A box to collect the points of, among those whose key is below a limit.
    struct Query {
        Box box;
        uint32_t keyLimit;
    };

    // Collects for many queries in one walk of the tree: each node is handed
    // the queries whose box meets it, so it is loaded once for all of them
    // rather than once for each, which is what a search of many nodes mostly
    // waits for.  `take(query, slot)` returns false once that query wants no
    // more points.
    template <typename Take>
    void CollectMany(const std::vector<Query>& queries, Take&& take) const
    {
        std::vector<uint32_t> work(queries.size());
        for (uint32_t q = 0; q < work.size(); ++q) work[q] = q;
        std::vector<bool> open(queries.size(), true);
        CollectMany(0, 0, queries, &work, &open, take);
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
    // The queries of work[from, end) that meet node `id` are appended to
    // `work` and handed to its children, or to its points at a leaf.
    template <typename Take>
    void CollectMany(unsigned id, size_t from, const std::vector<Query>& queries,
                     std::vector<uint32_t>* work, std::vector<bool>* open, Take& take) const
    {
        const Node& n = nodes_[id];
        const size_t here = work->size();
        for (size_t i = from; i < here; ++i) {
            const uint32_t q = (*work)[i];
            if ((*open)[q] && n.minKey < queries[q].keyLimit &&
                Meets(n.lo, n.hi, queries[q].box.lo, queries[q].box.hi))
                work->push_back(q);
        }
        if (work->size() > here && n.right != 0) {
            CollectMany(id + 1, here, queries, work, open, take);
            CollectMany(n.right, here, queries, work, open, take);
        } else {
            for (size_t i = here; i < work->size(); ++i) {
                const uint32_t q = (*work)[i];
                const unsigned count = n.end - n.begin;
                for (unsigned bits = LeafMatches(blocks_[n.block], count, queries[q].box);
                     bits && (*open)[q]; bits &= bits - 1) {
                    const unsigned slot = n.begin + unsigned(__builtin_ctz(bits));
                    if (keys_[slot] < queries[q].keyLimit && !take(q, slot)) (*open)[q] = false;
                }
            }
        }
        work->resize(here);
    }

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

    unsigned Build(unsigned lo, unsigned hi, unsigned parent)
    {
        const unsigned id = unsigned(nodes_.size());
        nodes_.emplace_back();
        if (hi - lo <= kLeafPoints) {
            Node& leaf = nodes_[id];
            leaf = Node{UINT32_MAX, 0, lo, hi, parent, 0, uint32_t(blocks_.size()), {}, {}};
            std::fill_n(leaf.lo, kLanes, 255);
            LeafBlock& block = blocks_.emplace_back();
            for (unsigned i = lo; i < hi; ++i) {
                Extend(&leaf, points_[i]), leafOf_[i] = id;
                for (unsigned d = 0; d < kMaxDims; ++d) block.dim[d][i - lo] = points_[i].v[d];
            }
            leaf.minKey = leaf.minPos;
            return id;
        }
        const unsigned mid = (lo + hi) / 2, d = WidestDimension(lo, hi);
        SplitAt(lo, mid, hi, d);
        Build(lo, mid, id);
        const unsigned right = Build(mid, hi, id);
        const Node &a = nodes_[id + 1], &b = nodes_[right];
        Node& node = nodes_[id];
        node.minPos = node.minKey = std::min(a.minPos, b.minPos);
        node.right = right;
        node.parent = parent;
        SetBounds(&node, Min(Load(a.lo), Load(b.lo)), Max(Load(a.hi), Load(b.hi)));
        return id;
    }

    // Reorders points [lo, hi) so that none before `mid` has a larger value in
    // dimension d than any from `mid` on.  The values are bytes, so counting
    // them finds the value at `mid` in one pass, and one more pass sorts the
    // points into those below, equal to and above it, without the comparisons
    // and swaps of a general selection.
    void SplitAt(unsigned lo, unsigned mid, unsigned hi, unsigned d)
    {
        unsigned counts[256] = {};
        for (unsigned i = lo; i < hi; ++i) ++counts[points_[i].v[d]];
        unsigned value = 0, less = 0;
        for (; lo + less + counts[value] <= mid; ++value) less += counts[value];
        // Points below the value, equal to it and above it, in that order.
        unsigned to[3] = {0, less, less + counts[value]};
        scratch_.resize(hi - lo);
        for (unsigned i = lo; i < hi; ++i) {
            const uint8_t x = points_[i].v[d];
            scratch_[to[(x >= value) + (x > value)]++] = points_[i];
        }
        std::copy(scratch_.begin(), scratch_.end(), points_.begin() + lo);
    }

    // Bytes past the point's dimensions are its position: node bounds keep
    // them too, harmlessly, as the box never bounds them.
    static void Extend(Node* node, const Point& p)
    {
        node->minPos = std::min(node->minPos, p.pos);
        const Lanes v = Load(p.v);
        SetBounds(node, Min(Load(node->lo), v), Max(Load(node->hi), v));
    }

    static void SetBounds(Node* node, Lanes lo, Lanes hi)
    {
        std::memcpy(node->lo, &lo, kLanes);
        std::memcpy(node->hi, &hi, kLanes);
    }

    // The dimension of largest extent, judged on a sample of the range.
    unsigned WidestDimension(unsigned lo, unsigned hi) const
    {
        constexpr unsigned kSample = 64;
        Node b{UINT32_MAX, 0, 0, 0, 0, 0, 0, {}, {}};
        std::fill_n(b.lo, kLanes, 255);
        const unsigned step = std::max(1u, (hi - lo) / kSample);
        for (unsigned i = lo; i < hi; i += step) Extend(&b, points_[i]);
        unsigned widest = 0;
        for (unsigned k = 1; k < dims_; ++k)
            if (b.hi[k] - b.lo[k] > b.hi[widest] - b.lo[widest]) widest = k;
        return widest;
    }

    std::vector<Point> points_;
    unsigned dims_;
    std::vector<uint32_t> leafOf_;  // the leaf holding each slot
    std::vector<Node> nodes_;
    std::vector<LeafBlock> blocks_;
    std::vector<Point> scratch_;  // room for splitting points, used while building
    std::vector<uint32_t> keys_;  // each slot's key, once positions are deactivated
};

// Searches one tree depth first through a stack, loading the next nodes on
// the stack ahead of their turn so that their memory loads overlap the work on
// the current one.  Suits trees whose points are mostly outside the box.
void SearchTree(const Tree& tree, const Box& box, uint32_t& best, std::vector<uint64_t>& stack)
{
    constexpr size_t kAhead = 2;
    stack.assign(1, 0);
    while (!stack.empty()) {
        const uint64_t item = stack.back();
        stack.pop_back();
        for (size_t a = 1; a <= kAhead && a <= stack.size(); ++a)
            tree.Prefetch(uint32_t(stack[stack.size() - a]));
        tree.Visit(box, uint32_t(item), best,
                   [&](uint32_t child, uint32_t) { stack.push_back(child); });
    }
}

// Points added one by one, in increasing position, kept as k-d trees by the
// logarithmic method.
class PointForest {
public:
    explicit PointForest(unsigned dims) : dims_(dims) {}

    void Add(const Point& p)
    {
        buffer_.push_back(p);
        if (buffer_.size() < kBufferPoints) return;
        // Carry the full buffer up like a binary counter.
        std::vector<Point> merged = std::move(buffer_);
        buffer_.clear();
        unsigned slot = 0;
        for (; slot < trees_.size() && trees_[slot]; ++slot) {
            std::vector<Point>& older = trees_[slot]->Points();
            merged.insert(merged.end(), older.begin(), older.end());
            trees_[slot].reset();
        }
        if (slot == trees_.size()) trees_.emplace_back();
        trees_[slot] = std::make_unique<Tree>(std::move(merged), dims_);
    }

    // Lowers `best` to the smallest position in the box, if smaller.  The
    // largest (oldest) tree goes first: its match prunes the newer ones.
    void Search(const Box& box, uint32_t& best) const
    {
        for (size_t t = trees_.size(); t-- > 0;)
            if (trees_[t]) SearchTree(*trees_[t], box, best, stack_);
        for (const Point& p : buffer_)
            if (p.pos < best && box.Contains(p)) {
                best = p.pos;
                break;
            }
    }

private:
    unsigned dims_;
    std::vector<std::unique_ptr<Tree>> trees_;  // trees_[i]: null or 2^i buffers
    std::vector<Point> buffer_;
    mutable std::vector<uint64_t> stack_;
};

// The box that the tolerances draw around a run; dimensions the run does not
// reach are unbounded.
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

// The first position from `from` below `count` that matches: positions whose
// entries are not all placed yet for an index's width are compared directly.
uint32_t FindIncomplete(const Rgb* run, unsigned k, Channels palette, unsigned from, unsigned count,
                        Tolerance t)
{
    for (unsigned p = from; p < count && p + k <= count; p += 2)
        if (RunMatches(run, k, palette, p, t)) return p;
    return UINT32_MAX;
}

int AsPosition(uint32_t best) { return best == UINT32_MAX ? -1 : int(best); }

// Whether the `width` entries from new position p copy, in order, those of a
// position of `tree` (slotOf: position / 2 -> its slot); sources[i] is the
// entry new entry i copies.  If so, that position is active from p on; a
// later copy of the same entries can never be the first match, so only the
// first one counts.
bool ActivateCopy(Tree* tree, const std::vector<uint32_t>& slotOf, const uint32_t* sources,
                  unsigned p, unsigned width)
{
    const uint32_t first = sources[p];
    bool whole = first / 2 < slotOf.size() && slotOf[first / 2] != UINT32_MAX;
    for (unsigned j = 1; j < width && whole; ++j) whole = sources[p + j] == first + j;
    if (!whole) return false;
    const unsigned slot = slotOf[first / 2];
    if (tree->Points()[slot].pos == UINT32_MAX) tree->Activate(slot, p);
    return true;
}

// One search of a merge: block `block` reads its k colours `run` from entry
// `start` of the old palette.
struct Lookup {
    const Rgb* run;
    unsigned k;
    unsigned block;
    unsigned start;
};

}  // namespace

struct RunIndex::Forest : PointForest {
    using PointForest::PointForest;
};

RunIndex::RunIndex(Channels palette, unsigned width, Tolerance t)
    : palette_(palette), width_(width), tolerance_(t), forest_(std::make_unique<Forest>(3 * width))
{
}

RunIndex::~RunIndex() = default;

void RunIndex::Grow(unsigned count)
{
    count_ = count;
    for (; indexed_ + width_ <= count_; indexed_ += 2)
        forest_->Add(PointAt(palette_, indexed_, width_));
}

int RunIndex::Find(const Rgb* run, unsigned k) const
{
    uint32_t best = UINT32_MAX;
    forest_->Search(BoxAround(run, k, tolerance_), best);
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
    MergeIndex(Channels from, unsigned fromCount, Channels to, unsigned width, Tolerance t,
               bool fewMatches)
        : to_(to), width_(width), tolerance_(t), others_(std::make_unique<PointForest>(3 * width))
    {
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
        others_->Search(box, best);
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
        for (unsigned p = 0; p < indexed_; p += 2) others_->Add(PointAt(to_, p, width_));
        old_.reset();
    }

    Channels to_;
    unsigned width_;
    Tolerance tolerance_;
    std::unique_ptr<Tree> old_;  // null once every position is in the forest
    std::unique_ptr<PointForest> others_;
    std::vector<uint32_t> slotOf_;  // old position / 2 -> slot in old_
    std::vector<uint64_t> stack_;
    unsigned count_ = 0, indexed_ = 0, lookups_ = 0, matches_ = 0;
};

}  // namespace

static unsigned RunSize(uint8_t mode) { return (mode & 1) ? 2 : 4; }

namespace {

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

// Whether nearly every block has a run of its own, as after a merge that
// merged little: the next one will mostly not find matches either.  Uses
// `known`, which is all unknown, and leaves it so.
bool MostlyUnshared(const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
                    std::vector<KnownRun>* known)
{
    constexpr unsigned kShareOfTen = 9;
    unsigned distinct = 0;
    for (unsigned j = 0; j < blocks; ++j) {
        KnownRun& seen = (*known)[2 * size_t(addresses[j]) + (RunSize(modes[j]) == 4)];
        distinct += !seen.copied;
        seen.copied = true;
    }
    for (KnownRun& seen : *known) seen.copied = false;
    return 10 * uint64_t(distinct) >= uint64_t(kShareOfTen) * blocks;
}

}  // namespace

namespace {

// How many entries the blocks' runs need, how wide an index of them is, and
// how far into the old palette they read.
struct RunsShape {
    unsigned capacity = 0, width = 2, highest = 0, fromCount = 0;
};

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
    // known[2 * address + (size == 4)]
    std::vector<KnownRun> known(blocks ? 2 * (size_t(shape.highest) + 1) : 0);
    auto&& index = startIndex(to, shape, &known);
    std::vector<uint32_t> source(shape.capacity);  // the old entry each new one copies
    unsigned placed = 0;
    for (unsigned j = 0; j < blocks; ++j) {
        const unsigned size = RunSize(modes[j]), start = 2 * addresses[j];
        KnownRun& seen = known[2 * size_t(addresses[j]) + (size == 4)];
        Rgb run[kBlockColors];
        for (unsigned i = 0; i < size; ++i) run[i] = from.Get(start + i);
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
    PassIndex(Channels base, const uint32_t* addresses, const uint8_t* modes, unsigned blocks,
              Tolerance cap)
        : cap_(cap), reach_(blocks + 1, 0)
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
        BuildFirstLists(base, addresses, modes, blocks);
    }

    // Whether the lists hold every position a pass of tolerance t can match,
    // and are still being made.
    bool Serves(Tolerance t) const
    {
        return !stopped_ && t.r <= cap_.r && t.g <= cap_.g && t.b <= cap_.b;
    }

    // Starts a pass of tolerance t that writes the new palette `to`.
    PassIndex& Begin(Channels to, Tolerance t)
    {
        to_ = to, tolerance_ = t, count_ = indexed_ = 0;
        base_->DeactivateAll();
        others_ = std::make_unique<PointForest>(3 * width_);
        newOrigins_.clear();
        return *this;
    }

    // The new palette becomes the old one of the next pass.
    void End() { origins_.swap(newOrigins_); }

    void Grow(unsigned count, const uint32_t* source)
    {
        for (unsigned i = count_; i < count; ++i) newOrigins_.push_back(origins_[source[i]]);
        count_ = count;
        for (; indexed_ + width_ <= count_; indexed_ += 2)
            if (!ActivateCopy(base_.get(), slotOf_, newOrigins_.data(), indexed_, width_))
                others_->Add(PointAt(to_, indexed_, width_));
    }

    int Find(const Lookup& lookup)
    {
        const Box box = BoxAround(lookup.run, lookup.k, tolerance_);
        uint32_t best = UINT32_MAX;
        if (const List* list = ListFor(lookup)) {
            for (uint32_t i = list->begin; i < list->end; ++i)
                if (Within(partners_[i], tolerance_))
                    best = std::min(best, base_->Points()[partners_[i].slot].pos);
        } else {
            SearchTree(*base_, box, best, stack_);
        }
        others_->Search(box, best);
        if (best == UINT32_MAX)
            best = FindIncomplete(lookup.run, lookup.k, to_, indexed_, count_, tolerance_);
        return AsPosition(best);
    }

private:
    // A base position near a run: its slot and the largest difference of
    // each channel over the run's colours.
    struct Partner {
        uint32_t slot;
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

    // The list of the run of k colours from base entry `origin`.
    static size_t ListId(uint32_t origin, unsigned k) { return 2 * size_t(origin / 2) + (k == 4); }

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

    // The first pass looks up every block's run once.  A spread sample of their
    // lists is made first: where many come out full, lists would not pay and
    // none are made.  The others are made up front in one walk of the tree.
    void BuildFirstLists(Channels base, const uint32_t* addresses, const uint8_t* modes,
                         unsigned blocks)
    {
        std::vector<First> firsts;
        std::vector<bool> seen(lists_.size());
        for (unsigned j = 0; j < blocks; ++j) {
            const size_t id = ListId(2 * addresses[j], RunSize(modes[j]));
            if (!seen[id]) seen[id] = true, firsts.push_back({slotOf_[addresses[j]], j});
        }
        const size_t stride = std::max<size_t>(1, firsts.size() / kFirstLists);
        for (size_t q = 0; q < firsts.size(); q += stride) {
            const unsigned j = firsts[q].block, k = RunSize(modes[j]), start = 2 * addresses[j];
            Rgb run[kBlockColors];
            for (unsigned i = 0; i < k; ++i) run[i] = base.Get(start + i);
            ListFor(Lookup{run, k, j, start});
        }
        if (stopped_) return;
        std::erase_if(firsts, [&](First f) {
            return lists_[ListId(2 * addresses[f.block], RunSize(modes[f.block]))].built;
        });
        CollectLists(base, addresses, modes, std::move(firsts));
    }

    // Makes the lists of the runs `firsts` look up in one walk of the tree,
    // the runs taken in the order of the tree's points so that runs near each
    // other go down the tree together.
    void CollectLists(Channels base, const uint32_t* addresses, const uint8_t* modes,
                      std::vector<First> firsts)
    {
        std::sort(firsts.begin(), firsts.end(), [](First a, First b) { return a.order < b.order; });
        std::vector<Tree::Query> queries;
        std::vector<Rgb> runs(kBlockColors * firsts.size());
        for (size_t q = 0; q < firsts.size(); ++q) {
            const unsigned j = firsts[q].block, k = RunSize(modes[j]);
            for (unsigned i = 0; i < k; ++i)
                runs[kBlockColors * q + i] = base.Get(2 * addresses[j] + i);
            queries.push_back({BoxAround(&runs[kBlockColors * q], k, cap_), KeyLimit(reach_[j])});
        }
        struct Found {
            uint32_t query, slot;
        };
        std::vector<Found> found;
        std::vector<uint32_t> counts(firsts.size());
        base_->CollectMany(queries, [&](uint32_t q, unsigned slot) {
            found.push_back({q, slot});
            return ++counts[q] <= kMaxPartners;
        });
        // Lay the lists out one after the other, in the order of the queries.
        std::vector<uint32_t> next(firsts.size());
        for (size_t q = 0; q < firsts.size(); ++q) {
            const unsigned j = firsts[q].block;
            List& list = lists_[ListId(2 * addresses[j], RunSize(modes[j]))];
            list.built = true, list.reach = reach_[j], list.full = counts[q] > kMaxPartners;
            list.begin = next[q] = uint32_t(partners_.size());
            partners_.resize(partners_.size() + (list.full ? 0 : counts[q]));
            list.end = uint32_t(partners_.size());
            Counted(list);
        }
        for (const Found& f : found)
            if (counts[f.query] <= kMaxPartners)
                partners_[next[f.query]++] = PartnerOf(f.slot, &runs[kBlockColors * f.query],
                                                       RunSize(modes[firsts[f.query].block]));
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
        Partner partner{slot, {0, 0, 0}};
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
    std::unique_ptr<Tree> base_;     // every base position; keys are base positions
    std::vector<uint32_t> slotOf_;   // base position / 2 -> slot in base_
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
    std::vector<uint64_t> stack_;
};

constexpr int kMaxPasses = 30;
constexpr uint8_t kHighestStep = 254;
// How many passes the first lists serve: their tolerance is the widest of
// these passes.  Wider lists serve more passes but cost more to collect.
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

}  // namespace

MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
                        Tolerance t)
{
    return MergeRunsWith(from, addresses, modes, blocks, t,
                         [&](Channels to, const RunsShape& shape, std::vector<KnownRun>* known) {
                             return MergeIndex(from, shape.fromCount, to, shape.width, t,
                                               MostlyUnshared(addresses, modes, blocks, known));
                         });
}

int ReduceRuns(MergedPalette* palette, uint32_t* addresses, const uint8_t* modes, unsigned blocks,
               Tolerance steps, unsigned limit)
{
    std::unique_ptr<PassIndex> kept = std::make_unique<PassIndex>(
        Channels{palette->r.data(), palette->g.data(), palette->b.data()}, addresses, modes, blocks,
        WidestOver(steps, kListedPasses));
    for (int pass = 1;; ++pass) {
        NextSteps(&steps);
        const Tolerance t = ToleranceOf(steps);
        const Channels from{palette->r.data(), palette->g.data(), palette->b.data()};
        // Once the lists no longer serve, the passes index each palette anew.
        if (kept && !kept->Serves(t)) kept.reset();
        if (kept) {
            *palette = MergeRunsWith(
                from, addresses, modes, blocks, t,
                [&](Channels to, const RunsShape&, std::vector<KnownRun>*) -> PassIndex& {
                    return kept->Begin(to, t);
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
