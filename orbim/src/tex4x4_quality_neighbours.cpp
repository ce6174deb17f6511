// A k-d tree split at the median of the widest dimension, leaves of a few
// points; nearest-neighbour search depth first, the nearer child first,
// pruning boxes farther than the k-th point found.
#include "tex4x4_quality_neighbours.h"

#include <algorithm>

namespace Orbim::Tex4x4 {
namespace {

constexpr uint32_t kLeafPoints = 8;
// The root's number also marks "no child": the root is never a child itself, so a node whose left
// is 0 is a leaf.
constexpr uint32_t kRoot = 0;

uint32_t Distance(const NeighbourTree::Point& a, const NeighbourTree::Point& b)
{
    uint32_t d = 0;
    for (unsigned i = 0; i < NeighbourTree::kDims; ++i) {
        const int diff = int(a[i]) - int(b[i]);
        d += uint32_t(diff * diff);
    }
    return d;
}

}  // namespace

// The k best points so far, nearest first.
struct NeighbourTree::Found {
    static constexpr unsigned kMax = 32;
    uint32_t distance[kMax], id[kMax];
    unsigned count = 0, k;
    const Point& query;

    Found(unsigned want, const Point& q) : k(std::min(want, kMax)), query(q) {}
    // Once k points are found, only a nearer one gets in: of points at the
    // same distance the first found stay, so that a crowd of equal points
    // (a flat picture's) is not walked whole.
    bool Worth(uint32_t d) const { return count < k || d < distance[k - 1]; }
    // Inserts by shifting farther entries back, dropping the last one when full. With k = 3 and
    // distances 4, 9, 16, an offer of 9 lands in the last place: 16 goes, and the earlier 9 stays
    // ahead.
    void Offer(uint32_t d, uint32_t point)
    {
        if (!Worth(d)) return;
        unsigned at = count < k ? count++ : k - 1;
        for (; at > 0 && distance[at - 1] > d; --at)
            distance[at] = distance[at - 1], id[at] = id[at - 1];
        distance[at] = d, id[at] = point;
    }
};

NeighbourTree::NeighbourTree(std::vector<Point> points)
    : points_(std::move(points)),
      order_(points_.size()),
      leafOf_(points_.size()),
      alive_(points_.size(), false)
{
    for (uint32_t i = 0; i < order_.size(); ++i) order_[i] = i;
    nodes_.reserve(2 * (points_.size() / kLeafPoints + 1));
    Build(0, uint32_t(order_.size()), kRoot);
    // Colours are copied in leaf order once Build has finished permuting order_, so a leaf's scan
    // reads them from consecutive memory.
    sorted_.resize(order_.size());
    for (uint32_t i = 0; i < order_.size(); ++i) sorted_[i] = points_[order_[i]];
}

// Nodes are addressed by number and filled in a local copy, because the recursive calls append to
// nodes_ and may move its storage.
uint32_t NeighbourTree::Build(uint32_t first, uint32_t last, uint32_t parent)
{
    const uint32_t n = uint32_t(nodes_.size());
    nodes_.emplace_back();
    Node node;
    node.first = first, node.last = last, node.parent = parent;
    // The box starts inside out, so the first point sets both bounds.
    node.lo.fill(UINT8_MAX), node.hi.fill(0);
    for (uint32_t i = first; i < last; ++i) {
        for (unsigned d = 0; d < kDims; ++d) {
            node.lo[d] = std::min(node.lo[d], points_[order_[i]][d]);
            node.hi[d] = std::max(node.hi[d], points_[order_[i]][d]);
        }
    }
    if (last - first > kLeafPoints) {
        unsigned dim = 0;
        for (unsigned d = 1; d < kDims; ++d)
            if (node.hi[d] - node.lo[d] > node.hi[dim] - node.lo[dim]) dim = d;
        // Halving by count leaves neither side empty, so the recursion ends even when all points
        // are equal; 9 points split into 4 and 5.
        const uint32_t middle = first + (last - first) / 2;
        std::nth_element(order_.begin() + first, order_.begin() + middle, order_.begin() + last,
                         [&](uint32_t a, uint32_t b) {
                             // Ties go by id, which fixes the points on each side of the split
                             // even among equal colours.
                             return points_[a][dim] != points_[b][dim]
                                        ? points_[a][dim] < points_[b][dim]
                                        : a < b;
                         });
        node.left = Build(first, middle, n);
        node.right = Build(middle, last, n);
    } else {
        for (uint32_t i = first; i < last; ++i) leafOf_[order_[i]] = n;
    }
    nodes_[n] = node;
    return n;
}

void NeighbourTree::SetAlive(uint32_t id, bool alive)
{
    // A repeated call must not count the point twice in the nodes above it.
    if (alive_[id] == alive) return;
    alive_[id] = alive;
    for (uint32_t n = leafOf_[id];; n = nodes_[n].parent) {
        // Adding uint32_t(-1) wraps around and so subtracts one.
        nodes_[n].alive += alive ? 1 : uint32_t(-1);
        if (n == kRoot) break;
    }
}

// Writes up to min(k, Found::kMax) ids to `out`, nearest first, and returns how many. `self` is
// left out and need not be alive. The search only reads the tree, so threads may share it as long
// as none calls SetAlive meanwhile.
unsigned NeighbourTree::Nearest(uint32_t self, unsigned k, uint32_t* out) const
{
    Found found(k, points_[self]);
    if (nodes_[kRoot].alive > 0) Search(kRoot, self, k, found);
    std::copy_n(found.id, found.count, out);
    return found.count;
}

// A lower bound on the distance to the box's points, alive or not: for bounds 20 and 40, a value
// of 10 adds 100 and one of 30 adds nothing.
static uint32_t BoxDistance(const NeighbourTree::Point& q, const NeighbourTree::Point& lo,
                            const NeighbourTree::Point& hi)
{
    uint32_t d = 0;
    for (unsigned i = 0; i < NeighbourTree::kDims; ++i) {
        const int diff = q[i] < lo[i] ? lo[i] - q[i] : q[i] > hi[i] ? q[i] - hi[i] : 0;
        d += uint32_t(diff * diff);
    }
    return d;
}

void NeighbourTree::Search(uint32_t n, uint32_t self, unsigned k, Found& found) const
{
    const Node& node = nodes_[n];
    if (node.left == 0) {
        for (uint32_t i = node.first; i < node.last; ++i) {
            const uint32_t p = order_[i];
            if (p != self && alive_[p]) found.Offer(Distance(found.query, sorted_[i]), p);
        }
        return;
    }
    uint32_t nearer = node.left, farther = node.right;
    uint32_t dNear = BoxDistance(found.query, nodes_[nearer].lo, nodes_[nearer].hi);
    uint32_t dFar = BoxDistance(found.query, nodes_[farther].lo, nodes_[farther].hi);
    if (dFar < dNear) std::swap(nearer, farther), std::swap(dNear, dFar);
    if (nodes_[nearer].alive > 0 && found.Worth(dNear)) Search(nearer, self, k, found);
    // Tested only after the nearer child's search, whose finds may have lowered the k-th distance
    // enough to skip this one.
    if (nodes_[farther].alive > 0 && found.Worth(dFar)) Search(farther, self, k, found);
}

}  // namespace Orbim::Tex4x4
