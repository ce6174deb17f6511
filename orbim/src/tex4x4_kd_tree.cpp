// Building the k-d trees, searching one, and the forest's carries.
#include "tex4x4_kd_tree.h"

namespace Orbim::Tex4x4 {

// Points a forest gathers before they become a tree.
constexpr unsigned kBufferPoints = 64;

namespace {

// Trees of at least this many points are built on all cores.
constexpr size_t kParallelBuildPoints = 32768;
// Subtrees each thread builds on its own, on average.
constexpr unsigned kSubtreesPerThread = 4;

// The leaves of a tree over n points: ranges of more than a leaf's worth are
// halved, the left half taking n / 2.  Ranges of one level differ in size by
// at most one, so the recursion meets few distinct sizes; each is worked out
// once and kept in `known`, which ends up holding every range size of the
// tree above a leaf's worth.
unsigned CountLeaves(unsigned n, std::vector<std::pair<unsigned, unsigned>>& known)
{
    if (n <= kLeafPoints) return 1;
    for (const auto& [size, leaves] : known)
        if (size == n) return leaves;
    const unsigned leaves = CountLeaves(n / 2, known) + CountLeaves(n - n / 2, known);
    known.emplace_back(n, leaves);
    return leaves;
}

}  // namespace

// A range of points to build into the subtree rooted at node `id`, whose
// leaves' points go to blocks from `block` on.
struct Tree::Range {
    unsigned lo, hi, parent, id, block;
};

Tree::Tree(std::vector<Point> points, unsigned dims)
    : points_(std::move(points)), dims_(dims), leafOf_(points_.size())
{
    const unsigned leaves = CountLeaves(unsigned(points_.size()), leafCounts_);
    nodes_.resize(2 * size_t(leaves) - 1);
    blocks_.resize(leaves);
    const Range all{0, unsigned(points_.size()), 0, 0, 0};
    const unsigned threads = points_.size() < kParallelBuildPoints ? 1 : WorkerThreads();
    if (threads > 1) {
        BuildOnThreads(all, threads);
    } else {
        std::vector<Point> scratch;
        Build(all, scratch);
    }
    leafCounts_.clear();
}

unsigned Tree::LeavesOf(unsigned n) const
{
    if (n <= kLeafPoints) return 1;
    return std::find_if(leafCounts_.begin(), leafCounts_.end(),
                        [&](auto c) { return c.first == n; })
        ->second;
}

Tree::Range Tree::Halve(const Range& r, std::vector<Point>& scratch, Range* right)
{
    const unsigned mid = (r.lo + r.hi) / 2;
    SplitAt(r.lo, mid, r.hi, WidestDimension(r.lo, r.hi), scratch);
    const unsigned leftLeaves = LeavesOf(mid - r.lo);
    *right = {mid, r.hi, r.id, r.id + 2 * leftLeaves, r.block + leftLeaves};
    return {r.lo, mid, r.id, r.id + 1, r.block};
}

void Tree::Build(const Range& r, std::vector<Point>& scratch)
{
    if (r.hi - r.lo <= kLeafPoints) return BuildLeaf(r);
    Range right;
    const Range left = Halve(r, scratch, &right);
    Build(left, scratch);
    Build(right, scratch);
    Join(r, right.id);
}

// The top levels are split one level at a time, each level's ranges on all
// threads; then each thread builds whole subtrees, and the nodes above them
// are joined last.  Every range is split as a single build splits it, so the
// tree is the same for any number of threads.
void Tree::BuildOnThreads(const Range& all, unsigned threads)
{
    std::vector<std::vector<Point>> scratch(threads);
    std::vector<std::vector<Range>> levels{{all}};
    while (levels.back().size() < kSubtreesPerThread * threads) {
        const std::vector<Range>& above = levels.back();
        std::vector<Range> below(2 * above.size());
        RunTasks(unsigned(above.size()), threads, [&](unsigned i, unsigned worker) {
            below[2 * i] = Halve(above[i], scratch[worker], &below[2 * i + 1]);
        });
        levels.push_back(std::move(below));
    }
    const std::vector<Range>& subtrees = levels.back();
    RunTasks(unsigned(subtrees.size()), threads,
             [&](unsigned i, unsigned worker) { Build(subtrees[i], scratch[worker]); });
    for (size_t level = levels.size() - 1; level-- > 0;)
        for (size_t i = 0; i < levels[level].size(); ++i)
            Join(levels[level][i], levels[level + 1][2 * i + 1].id);
}

void Tree::BuildLeaf(const Range& r)
{
    Node& leaf = nodes_[r.id];
    leaf = Node{UINT32_MAX, 0, r.lo, r.hi, r.parent, 0, r.block, {}, {}};
    std::fill_n(leaf.lo, kLanes, 255);
    LeafBlock& block = blocks_[r.block];
    for (unsigned i = r.lo; i < r.hi; ++i) {
        Extend(&leaf, points_[i]), leafOf_[i] = r.id;
        for (unsigned d = 0; d < kMaxDims; ++d) block.dim[d][i - r.lo] = points_[i].v[d];
    }
    leaf.minKey = leaf.minPos;
}

// Node r.id takes its bounds and smallest position from its children.
void Tree::Join(const Range& r, unsigned right)
{
    const Node &a = nodes_[r.id + 1], &b = nodes_[right];
    Node& node = nodes_[r.id];
    node.minPos = node.minKey = std::min(a.minPos, b.minPos);
    node.right = right;
    node.parent = r.parent;
    SetBounds(&node, Min(Load(a.lo), Load(b.lo)), Max(Load(a.hi), Load(b.hi)));
}

void Tree::DeactivateAll()
{
    if (keys_.empty())
        for (const Point& p : points_) keys_.push_back(p.pos);
    for (Point& p : points_) p.pos = UINT32_MAX;
    for (Node& n : nodes_) n.minPos = UINT32_MAX;
}

void Tree::ActivateMany(const std::vector<std::pair<unsigned, uint32_t>>& activations)
{
    for (const auto& [slot, pos] : activations) points_[slot].pos = pos;
    // In preorder both children follow their node.
    for (size_t id = nodes_.size(); id-- > 0;) {
        Node& n = nodes_[id];
        if (n.right != 0) {
            n.minPos = std::min(nodes_[id + 1].minPos, nodes_[n.right].minPos);
            continue;
        }
        n.minPos = UINT32_MAX;
        for (unsigned i = n.begin; i < n.end; ++i) n.minPos = std::min(n.minPos, points_[i].pos);
    }
}

// The values are bytes, so counting
// them finds the value at `mid` in one pass, and one more pass sorts the
// points into those below, equal to and above it, without the comparisons
// and swaps of a general selection.
void Tree::SplitAt(unsigned lo, unsigned mid, unsigned hi, unsigned d, std::vector<Point>& scratch)
{
    unsigned counts[256] = {};
    for (unsigned i = lo; i < hi; ++i) ++counts[points_[i].v[d]];
    unsigned value = 0, less = 0;
    for (; lo + less + counts[value] <= mid; ++value) less += counts[value];
    // Points below the value, equal to it and above it, in that order.
    unsigned to[3] = {0, less, less + counts[value]};
    scratch.resize(hi - lo);
    for (unsigned i = lo; i < hi; ++i) {
        const uint8_t x = points_[i].v[d];
        scratch[to[(x >= value) + (x > value)]++] = points_[i];
    }
    std::copy_n(scratch.begin(), hi - lo, points_.begin() + lo);
}

void Tree::Extend(Node* node, const Point& p)
{
    node->minPos = std::min(node->minPos, p.pos);
    const Lanes v = Load(p.v);
    SetBounds(node, Min(Load(node->lo), v), Max(Load(node->hi), v));
}

void Tree::SetBounds(Node* node, Lanes lo, Lanes hi)
{
    std::memcpy(node->lo, &lo, kLanes);
    std::memcpy(node->hi, &hi, kLanes);
}

unsigned Tree::WidestDimension(unsigned lo, unsigned hi) const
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

void PointForest::Add(const Point& p)
{
    ++added_;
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

void PointForest::Search(const Box& box, uint32_t& best) const
{
    SearchOld(box, best, stack_);
    SearchYoung(box, best);
}

void PointForest::SearchOld(const Box& box, uint32_t& best, std::vector<uint64_t>& stack) const
{
    for (size_t t = trees_.size(); t-- > kFirstOldTree;)
        if (trees_[t]) SearchTree(*trees_[t], box, best, stack);
}

void PointForest::SearchYoung(const Box& box, uint32_t& best) const
{
    for (size_t t = std::min<size_t>(trees_.size(), kFirstOldTree); t-- > 0;)
        if (trees_[t]) SearchTree(*trees_[t], box, best, stack_);
    for (const Point& p : buffer_)
        if (p.pos < best && box.Contains(p)) {
            best = p.pos;
            break;
        }
}

size_t PointForest::RoomBeforeOldChange() const
{
    // The point that completes a multiple of this many carries into an old tree.
    constexpr size_t kPeriod = size_t(kBufferPoints) << kFirstOldTree;
    return kPeriod - added_ % kPeriod - 1;
}

}  // namespace Orbim::Tex4x4
