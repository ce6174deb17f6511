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

inline Lanes Load(const uint8_t* bytes) {
  Lanes v;
  std::memcpy(&v, bytes, kLanes);
  return v;
}

template <typename Mask>
inline bool NoneSet(Mask m) {
  uint64_t half[2];
  std::memcpy(half, &m, kLanes);
  return (half[0] | half[1]) == 0;
}

inline Lanes Min(Lanes a, Lanes b) {
  const Lanes less = (Lanes)(a < b);
  return (a & less) | (b & ~less);
}
inline Lanes Max(Lanes a, Lanes b) { return Min(a, b) ^ a ^ b; }

// Whether every value lies within its bounds.
inline bool Within(const uint8_t* v, const uint8_t* lo, const uint8_t* hi) {
  const Lanes x = Load(v);
  return NoneSet((x < Load(lo)) | (x > Load(hi)));
}

// Whether the ranges [lo, hi] and [boxLo, boxHi] meet in every dimension.
inline bool Meets(const uint8_t* lo, const uint8_t* hi, const uint8_t* boxLo, const uint8_t* boxHi) {
  return NoneSet((Load(hi) < Load(boxLo)) | (Load(lo) > Load(boxHi)));
}

// The search box; dimensions the run does not reach are unbounded.
struct Box {
  uint8_t lo[kLanes], hi[kLanes];
  bool Contains(const Point& p) const { return Within(p.v, lo, hi); }
};

// A k-d tree over a fixed set of points, its nodes in preorder (a node's
// left child follows it).  Each node keeps the bounds of its points and their
// smallest position, so a search skips every subtree that lies outside the
// box in some dimension or cannot improve on the match already found.
class Tree {
 public:
  Tree(std::vector<Point> points, unsigned dims) : points_(std::move(points)), dims_(dims) {
    nodes_.reserve(4 * points_.size() / kLeafPoints + 1);
    Build(0, unsigned(points_.size()));
  }

  std::vector<Point>& Points() { return points_; }

  // Handles one node of a search: drops it, scans its points or queues its
  // two children (tagged with `tag`), the left one to be visited first.
  void Visit(const Box& box, unsigned id, uint32_t& best, std::vector<uint64_t>& queue,
             uint64_t tag) const {
    const Node& n = nodes_[id];
    if (n.minPos >= best || !Meets(n.lo, n.hi, box.lo, box.hi)) return;
    if (n.right == 0) {
      for (unsigned i = n.begin; i < n.end; ++i)
        if (points_[i].pos < best && box.Contains(points_[i])) best = points_[i].pos;
      return;
    }
    queue.push_back(tag | n.right);
    queue.push_back(tag | (id + 1));
  }

  void Prefetch(unsigned id) const { __builtin_prefetch(&nodes_[id]); }

 private:
  struct Node {
    uint32_t minPos;
    uint32_t right;  // the right child; 0 for a leaf, which holds points [begin, end)
    uint32_t begin, end;
    uint8_t lo[kLanes], hi[kLanes];
  };

  unsigned Build(unsigned lo, unsigned hi) {
    const unsigned id = unsigned(nodes_.size());
    nodes_.emplace_back();
    if (hi - lo <= kLeafPoints) {
      Node& leaf = nodes_[id];
      leaf = Node{UINT32_MAX, 0, lo, hi, {}, {}};
      std::fill_n(leaf.lo, kLanes, 255);
      for (unsigned i = lo; i < hi; ++i) Extend(&leaf, points_[i]);
      return id;
    }
    const unsigned mid = (lo + hi) / 2, d = WidestDimension(lo, hi);
    std::nth_element(points_.begin() + lo, points_.begin() + mid, points_.begin() + hi,
                     [d](const Point& a, const Point& b) { return a.v[d] < b.v[d]; });
    Build(lo, mid);
    const unsigned right = Build(mid, hi);
    const Node &a = nodes_[id + 1], &b = nodes_[right];
    Node& node = nodes_[id];
    node.minPos = std::min(a.minPos, b.minPos);
    node.right = right;
    SetBounds(&node, Min(Load(a.lo), Load(b.lo)), Max(Load(a.hi), Load(b.hi)));
    return id;
  }

  // Bytes past the point's dimensions are its position: node bounds keep
  // them too, harmlessly, as the box never bounds them.
  static void Extend(Node* node, const Point& p) {
    node->minPos = std::min(node->minPos, p.pos);
    const Lanes v = Load(p.v);
    SetBounds(node, Min(Load(node->lo), v), Max(Load(node->hi), v));
  }

  static void SetBounds(Node* node, Lanes lo, Lanes hi) {
    std::memcpy(node->lo, &lo, kLanes);
    std::memcpy(node->hi, &hi, kLanes);
  }

  // The dimension of largest extent, judged on a sample of the range.
  unsigned WidestDimension(unsigned lo, unsigned hi) const {
    constexpr unsigned kSample = 64;
    Node b{UINT32_MAX, 0, 0, 0, {}, {}};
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
  std::vector<Node> nodes_;
};

}  // namespace

struct RunIndex::Forest {
  std::vector<std::unique_ptr<Tree>> trees;  // trees[i]: null or 2^i buffers
  std::vector<Point> buffer;
  mutable std::vector<uint64_t> queue;       // nodes still to visit: tree << 32 | node, next last

  // Searches the trees depth first through one stack, the largest (oldest)
  // tree first, loading the next nodes on the stack ahead of their turn so
  // that their memory loads overlap the work on the current one.
  void Search(const Box& box, uint32_t& best) const {
    constexpr size_t kAhead = 2;
    queue.clear();
    for (size_t t = 0; t < trees.size(); ++t)
      if (trees[t]) queue.push_back(uint64_t(t) << 32);
    while (!queue.empty()) {
      const uint64_t item = queue.back();
      queue.pop_back();
      for (size_t a = 1; a <= kAhead && a <= queue.size(); ++a)
        trees[queue[queue.size() - a] >> 32]->Prefetch(uint32_t(queue[queue.size() - a]));
      trees[item >> 32]->Visit(box, uint32_t(item), best, queue, item & ~uint64_t(UINT32_MAX));
    }
  }
};

RunIndex::RunIndex(Channels palette, unsigned width, Tolerance t)
    : palette_(palette), width_(width), tolerance_(t), forest_(std::make_unique<Forest>()) {}

RunIndex::~RunIndex() = default;

void RunIndex::Grow(unsigned count) {
  count_ = count;
  Forest& f = *forest_;
  for (; indexed_ + width_ <= count_; indexed_ += 2) {
    Point p{};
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
  std::fill_n(box.lo, kLanes, 0);
  std::fill_n(box.hi, kLanes, 255);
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
  f.Search(box, best);
  for (const Point& p : f.buffer)
    if (best == UINT32_MAX && box.Contains(p)) best = p.pos;
  if (best != UINT32_MAX) return int(best);
  // Positions not yet complete for the index's width.
  for (unsigned p = indexed_; p < count_ && p + k <= count_; p += 2)
    if (RunMatches(run, k, palette_, p, tolerance_)) return int(p);
  return -1;
}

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

}  // namespace

MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes,
                        unsigned blocks, Tolerance t) {
  // A block that shared a run before may need a run of its own now, so the
  // new palette can outgrow the old one; it is sized for every block's run.
  unsigned capacity = 0, width = 2, highest = 0;
  for (unsigned j = 0; j < blocks; ++j) {
    capacity += RunSize(modes[j]);
    width = std::max(width, RunSize(modes[j]));
    highest = std::max(highest, addresses[j]);
  }
  MergedPalette merged;
  merged.r.resize(capacity), merged.g.resize(capacity), merged.b.resize(capacity);
  const Channels to{merged.r.data(), merged.g.data(), merged.b.data()};
  RunIndex index(to, width, t);
  // known[2 * address + (size == 4)]
  std::vector<KnownRun> known(blocks ? 2 * (size_t(highest) + 1) : 0);
  unsigned placed = 0;
  for (unsigned j = 0; j < blocks; ++j) {
    const unsigned size = RunSize(modes[j]), start = 2 * addresses[j];
    KnownRun& seen = known[2 * size_t(addresses[j]) + (size == 4)];
    Rgb run[kBlockColors];
    for (unsigned i = 0; i < size; ++i) run[i] = from.Get(start + i);
    if (seen.pos != KnownRun::kUnknown) {
      if (seen.copied && size == 4 && seen.pos >= 2 && RunMatches(run, size, to, seen.pos - 2, t))
        seen.pos -= 2;
      seen.copied = false;
      addresses[j] = seen.pos / 2;
      continue;
    }
    const int found = index.Find(run, size);
    if (found >= 0) {
      seen.pos = unsigned(found);
      addresses[j] = unsigned(found) / 2;
      continue;
    }
    seen = {placed, true};
    addresses[j] = placed / 2;
    for (unsigned i = 0; i < size; ++i) to.Set(placed + i, run[i]);
    placed += size;
    index.Grow(placed);
  }
  merged.count = placed;
  return merged;
}

int ReduceRuns(MergedPalette* palette, uint32_t* addresses, const uint8_t* modes,
               unsigned blocks, Tolerance steps, unsigned limit) {
  constexpr int kMaxPasses = 30;
  constexpr uint8_t kHighestStep = 254;
  for (int pass = 1;; ++pass) {
    for (uint8_t* s : {&steps.r, &steps.g, &steps.b})
      if (*s < kHighestStep) ++*s;
    const Tolerance t{ToleranceOfSteps(steps.r), ToleranceOfSteps(steps.g), ToleranceOfSteps(steps.b)};
    const Channels from{palette->r.data(), palette->g.data(), palette->b.data()};
    *palette = MergeRuns(from, addresses, modes, blocks, t);
    if (pass > kMaxPasses) return -1;
    if (palette->count <= limit) return pass;
  }
}

}  // namespace Orbim::Tex4x4
