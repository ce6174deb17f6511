// The index of placed block palettes.  Every even position p of the shared
// palette is a point of up to 12 dimensions: the channels of entries p to
// p + width - 1.  A lookup asks for the smallest position whose point lies in
// the box the tolerances draw around the block's colours.
//
// The points live in k-d trees kept by the logarithmic method: new points
// gather in a short buffer; when it is full it is merged with the smaller
// trees into one tree twice as large as the largest of them.  Tree i then
// holds only positions older (smaller) than those of the trees below it, so a
// lookup searches the largest tree first and stops at the first tree with a
// match.  Each tree node knows the smallest position below it, so subtrees
// that cannot hold a smaller match than the one found are skipped.  Positions
// whose entries are not all placed yet (the last one or two) are compared
// directly.
#include "tex4x4_share.h"

#include <algorithm>

namespace Orbim::Tex4x4 {

bool RunMatches(const Rgb* run, unsigned k, Channels palette, unsigned pos, Tolerance t) {
  auto near = [](uint8_t a, uint8_t b, uint8_t tol) { return (a > b ? a - b : b - a) <= tol; };
  for (unsigned j = 0; j < k; ++j) {
    const Rgb c = palette.Get(pos + j);
    if (!near(run[j].r, c.r, t.r) || !near(run[j].g, c.g, t.g) || !near(run[j].b, c.b, t.b))
      return false;
  }
  return true;
}

int FindRunByScan(const Rgb* run, unsigned k, Channels palette, unsigned count, Tolerance t) {
  for (unsigned p = 0; p < count && p + k <= count; p += 2)
    if (RunMatches(run, k, palette, p, t)) return int(p);
  return -1;
}

namespace {

constexpr unsigned kMaxDims = 3 * kBlockColors;
constexpr unsigned kBufferPoints = 32;
constexpr unsigned kLeafPoints = 8;

struct Point {
  uint8_t v[kMaxDims];
  uint32_t pos;
};

// The search box: constrained dimensions and their inclusive bounds.
struct Box {
  unsigned dims;
  uint8_t lo[kMaxDims], hi[kMaxDims];
  bool Contains(const Point& p) const {
    for (unsigned d = 0; d < dims; ++d)
      if (p.v[d] < lo[d] || p.v[d] > hi[d]) return false;
    return true;
  }
};

// A k-d tree stored implicitly: the node of range [lo, hi) is its middle
// element, the median of the range along the node's split dimension.
class Tree {
 public:
  Tree(std::vector<Point> points, unsigned dims)
      : points_(std::move(points)), split_(points_.size()), minPos_(points_.size()) {
    Build(0, unsigned(points_.size()), dims);
  }

  size_t Size() const { return points_.size(); }
  std::vector<Point>& Points() { return points_; }

  void Search(const Box& box, uint32_t& best) const { Search(box, 0, unsigned(points_.size()), best); }

 private:
  uint32_t Build(unsigned lo, unsigned hi, unsigned dims) {
    if (hi - lo <= kLeafPoints) {
      uint32_t least = UINT32_MAX;
      for (unsigned i = lo; i < hi; ++i) least = std::min(least, points_[i].pos);
      return least;
    }
    const unsigned mid = (lo + hi) / 2, d = WidestDimension(lo, hi, dims);
    std::nth_element(points_.begin() + lo, points_.begin() + mid, points_.begin() + hi,
                     [d](const Point& a, const Point& b) { return a.v[d] < b.v[d]; });
    split_[mid] = uint8_t(d);
    const uint32_t left = Build(lo, mid, dims), right = Build(mid + 1, hi, dims);
    minPos_[mid] = std::min({left, right, points_[mid].pos});
    return minPos_[mid];
  }

  unsigned WidestDimension(unsigned lo, unsigned hi, unsigned dims) const {
    uint8_t least[kMaxDims], most[kMaxDims];
    std::fill_n(least, dims, 255);
    std::fill_n(most, dims, 0);
    for (unsigned i = lo; i < hi; ++i)
      for (unsigned d = 0; d < dims; ++d) {
        least[d] = std::min(least[d], points_[i].v[d]);
        most[d] = std::max(most[d], points_[i].v[d]);
      }
    unsigned widest = 0;
    for (unsigned d = 1; d < dims; ++d)
      if (most[d] - least[d] > most[widest] - least[widest]) widest = d;
    return widest;
  }

  void Search(const Box& box, unsigned lo, unsigned hi, uint32_t& best) const {
    if (hi - lo <= kLeafPoints) {
      for (unsigned i = lo; i < hi; ++i)
        if (points_[i].pos < best && box.Contains(points_[i])) best = points_[i].pos;
      return;
    }
    const unsigned mid = (lo + hi) / 2;
    if (minPos_[mid] >= best) return;
    const unsigned d = split_[mid];
    const uint8_t value = points_[mid].v[d];
    if (points_[mid].pos < best && box.Contains(points_[mid])) best = points_[mid].pos;
    if (d >= box.dims || box.lo[d] <= value) Search(box, lo, mid, best);
    if (d >= box.dims || box.hi[d] >= value) Search(box, mid + 1, hi, best);
  }

  std::vector<Point> points_;
  std::vector<uint8_t> split_;
  std::vector<uint32_t> minPos_;
};

}  // namespace

struct RunIndex::Forest {
  std::vector<std::unique_ptr<Tree>> trees;  // trees[i]: null or 2^i buffers
  std::vector<Point> buffer;
};

RunIndex::RunIndex(Channels palette, unsigned width, Tolerance t)
    : palette_(palette), width_(width), tolerance_(t), forest_(std::make_unique<Forest>()) {}

RunIndex::~RunIndex() = default;

void RunIndex::Grow(unsigned count) {
  count_ = count;
  Forest& f = *forest_;
  for (; indexed_ + width_ <= count_; indexed_ += 2) {
    Point p;
    p.pos = indexed_;
    for (unsigned j = 0; j < width_; ++j) {
      const Rgb c = palette_.Get(indexed_ + j);
      p.v[3 * j] = c.r, p.v[3 * j + 1] = c.g, p.v[3 * j + 2] = c.b;
    }
    f.buffer.push_back(p);
    if (f.buffer.size() < kBufferPoints) continue;
    // Carry the full buffer up like a binary counter.
    std::vector<Point> merged = std::move(f.buffer);
    f.buffer.clear();
    unsigned slot = 0;
    for (; slot < f.trees.size() && f.trees[slot]; ++slot) {
      std::vector<Point>& older = f.trees[slot]->Points();
      merged.insert(merged.end(), older.begin(), older.end());
      f.trees[slot].reset();
    }
    if (slot == f.trees.size()) f.trees.emplace_back();
    f.trees[slot] = std::make_unique<Tree>(std::move(merged), 3 * width_);
  }
}

int RunIndex::Find(const Rgb* run, unsigned k) const {
  Box box;
  box.dims = 3 * k;
  const uint8_t tol[3] = {tolerance_.r, tolerance_.g, tolerance_.b};
  for (unsigned j = 0; j < k; ++j) {
    const uint8_t v[3] = {run[j].r, run[j].g, run[j].b};
    for (unsigned c = 0; c < 3; ++c) {
      box.lo[3 * j + c] = uint8_t(std::max(0, v[c] - tol[c]));
      box.hi[3 * j + c] = uint8_t(std::min(255, v[c] + tol[c]));
    }
  }
  uint32_t best = UINT32_MAX;
  const Forest& f = *forest_;
  // Larger trees hold older positions; the first tree with a match wins.
  for (size_t i = f.trees.size(); i-- > 0 && best == UINT32_MAX;)
    if (f.trees[i]) f.trees[i]->Search(box, best);
  for (const Point& p : f.buffer)
    if (best == UINT32_MAX && box.Contains(p)) best = p.pos;
  if (best != UINT32_MAX) return int(best);
  // Positions not yet complete for the index's width.
  for (unsigned p = indexed_; p < count_ && p + k <= count_; p += 2)
    if (RunMatches(run, k, palette_, p, tolerance_)) return int(p);
  return -1;
}

static unsigned RunSize(uint8_t mode) { return (mode & 1) ? 2 : 4; }

MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes,
                        unsigned blocks, Tolerance t) {
  // A block that shared a run before may need a run of its own now, so the
  // new palette can outgrow the old one; it is sized for every block's run.
  unsigned capacity = 0, width = 2;
  for (unsigned j = 0; j < blocks; ++j) {
    capacity += RunSize(modes[j]);
    width = std::max(width, RunSize(modes[j]));
  }
  MergedPalette merged;
  merged.r.resize(capacity), merged.g.resize(capacity), merged.b.resize(capacity);
  const Channels to{merged.r.data(), merged.g.data(), merged.b.data()};
  RunIndex index(to, width, t);
  unsigned placed = 0;
  for (unsigned j = 0; j < blocks; ++j) {
    const unsigned size = RunSize(modes[j]), start = 2 * addresses[j];
    Rgb run[kBlockColors];
    for (unsigned i = 0; i < size; ++i) run[i] = from.Get(start + i);
    const int found = index.Find(run, size);
    if (found >= 0) {
      addresses[j] = unsigned(found) / 2;
      continue;
    }
    addresses[j] = placed / 2;
    for (unsigned i = 0; i < size; ++i) to.Set(placed + i, run[i]);
    placed += size;
    index.Grow(placed);
  }
  merged.count = placed;
  return merged;
}

}  // namespace Orbim::Tex4x4
