// Building the k-d trees, searching one, and the forest's carries.
#include "tex4x4_kd_tree.h"

namespace Orbim::Tex4x4 {

// Points a forest gathers before they become a tree.
constexpr unsigned kBufferPoints = 64;

Tree::Tree(std::vector<Point> points, unsigned dims)
    : points_(std::move(points)), dims_(dims), leafOf_(points_.size())
{
    nodes_.reserve(4 * points_.size() / kLeafPoints + 1);
    blocks_.reserve(2 * points_.size() / kLeafPoints + 1);
    Build(0, unsigned(points_.size()), 0);
    scratch_.clear(), scratch_.shrink_to_fit();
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

unsigned Tree::Build(unsigned lo, unsigned hi, unsigned parent)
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

// The values are bytes, so counting
// them finds the value at `mid` in one pass, and one more pass sorts the
// points into those below, equal to and above it, without the comparisons
// and swaps of a general selection.
void Tree::SplitAt(unsigned lo, unsigned mid, unsigned hi, unsigned d)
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
    for (size_t t = trees_.size(); t-- > 0;)
        if (trees_[t]) SearchTree(*trees_[t], box, best, stack_);
    for (const Point& p : buffer_)
        if (p.pos < best && box.Contains(p)) {
            best = p.pos;
            break;
        }
}

}  // namespace Orbim::Tex4x4
