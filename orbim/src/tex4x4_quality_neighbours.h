// The nearest living neighbours of a block palette, for the refining
// encoder's merges.  Every palette the merges can ever use is known before
// they start (each block's own fits), so one k-d tree is built over all of
// them once; palettes die and come to life as the merges go, and each node
// counts its living points, so a search skips dead subtrees whole.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace Orbim::Tex4x4 {

class NeighbourTree {
public:
    static constexpr unsigned kDims = 6;
    using Point = std::array<uint8_t, kDims>;

    // All points start dead.
    explicit NeighbourTree(std::vector<Point> points);

    void SetAlive(uint32_t id, bool alive);
    bool IsAlive(uint32_t id) const { return alive_[id]; }

    // Up to `k` living points nearest to point `self` (itself left out),
    // nearest first; returns how many.  Among points at the same distance
    // the search takes those it meets first, in an order fixed by the tree.
    unsigned Nearest(uint32_t self, unsigned k, uint32_t* out) const;

private:
    struct Node {
        Point lo, hi;
        uint32_t first, last;          // the node's points: order_[first, last)
        uint32_t left = 0, right = 0;  // children; 0 for a leaf
        uint32_t parent = 0;
        uint32_t alive = 0;
    };
    struct Found;

    uint32_t Build(uint32_t first, uint32_t last, uint32_t parent);
    void Search(uint32_t node, uint32_t self, unsigned k, Found& found) const;

    std::vector<Point> points_;
    std::vector<uint32_t> order_;
    std::vector<Point> sorted_;  // points_ in order_'s order, for the leaf scans
    std::vector<Node> nodes_;
    std::vector<uint32_t> leafOf_;
    std::vector<bool> alive_;
};

}  // namespace Orbim::Tex4x4
