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
  Tree(std::vector<Point> points, unsigned dims)
      : points_(std::move(points)), dims_(dims), leafOf_(points_.size()) {
    nodes_.reserve(4 * points_.size() / kLeafPoints + 1);
    Build(0, unsigned(points_.size()), 0);
    scratch_.clear(), scratch_.shrink_to_fit();
  }

  std::vector<Point>& Points() { return points_; }
  const std::vector<Point>& Points() const { return points_; }

  // Takes every point out of searches until it is activated.
  void DeactivateAll() {
    for (Point& p : points_) p.pos = UINT32_MAX;
    for (Node& n : nodes_) n.minPos = UINT32_MAX;
  }

  // Gives the point in `slot` its position.  Positions are activated in
  // increasing order, so the nodes above stop changing at the first one that
  // already holds an active point.
  void Activate(unsigned slot, uint32_t pos) {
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
  void Visit(const Box& box, unsigned id, uint32_t& best, Queue&& queue) const {
    const Node& n = nodes_[id];
    if (n.minPos >= best || !Meets(n.lo, n.hi, box.lo, box.hi)) return;
    if (n.right == 0) {
      for (unsigned i = n.begin; i < n.end; ++i)
        if (points_[i].pos < best && box.Contains(points_[i])) best = points_[i].pos;
      return;
    }
    queue(n.right, nodes_[n.right].minPos);
    queue(id + 1, nodes_[id + 1].minPos);
  }

  uint32_t MinPos() const { return nodes_[0].minPos; }

  void Prefetch(unsigned id) const { __builtin_prefetch(&nodes_[id]); }

 private:
  // A node fills one cache line, so a visit loads one line, never two.
  struct alignas(64) Node {
    uint32_t minPos;
    uint32_t right;  // the right child; 0 for a leaf, which holds points [begin, end)
    uint32_t begin, end;
    uint32_t parent;
    uint8_t lo[kLanes], hi[kLanes];
  };

  unsigned Build(unsigned lo, unsigned hi, unsigned parent) {
    const unsigned id = unsigned(nodes_.size());
    nodes_.emplace_back();
    if (hi - lo <= kLeafPoints) {
      Node& leaf = nodes_[id];
      leaf = Node{UINT32_MAX, 0, lo, hi, parent, {}, {}};
      std::fill_n(leaf.lo, kLanes, 255);
      for (unsigned i = lo; i < hi; ++i) Extend(&leaf, points_[i]), leafOf_[i] = id;
      return id;
    }
    const unsigned mid = (lo + hi) / 2, d = WidestDimension(lo, hi);
    SplitAt(lo, mid, hi, d);
    Build(lo, mid, id);
    const unsigned right = Build(mid, hi, id);
    const Node &a = nodes_[id + 1], &b = nodes_[right];
    Node& node = nodes_[id];
    node.minPos = std::min(a.minPos, b.minPos);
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
  void SplitAt(unsigned lo, unsigned mid, unsigned hi, unsigned d) {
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
    Node b{UINT32_MAX, 0, 0, 0, 0, {}, {}};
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
  std::vector<Point> scratch_;  // room for splitting points, used while building
};

// Searches one tree depth first through a stack, loading the next nodes on
// the stack ahead of their turn so that their memory loads overlap the work on
// the current one.  Suits trees whose points are mostly outside the box.
void SearchTree(const Tree& tree, const Box& box, uint32_t& best, std::vector<uint64_t>& stack) {
  constexpr size_t kAhead = 2;
  stack.assign(1, 0);
  while (!stack.empty()) {
    const uint64_t item = stack.back();
    stack.pop_back();
    for (size_t a = 1; a <= kAhead && a <= stack.size(); ++a) tree.Prefetch(uint32_t(stack[stack.size() - a]));
    tree.Visit(box, uint32_t(item), best, [&](uint32_t child, uint32_t) { stack.push_back(child); });
  }
}

// Points added one by one, in increasing position, kept as k-d trees by the
// logarithmic method.
class PointForest {
 public:
  explicit PointForest(unsigned dims) : dims_(dims) {}

  void Add(const Point& p) {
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
  void Search(const Box& box, uint32_t& best) const {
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
Box BoxAround(const Rgb* run, unsigned k, Tolerance t) {
  Box box;
  std::fill_n(box.lo, kLanes, 0);
  std::fill_n(box.hi, kLanes, 255);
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

Point PointAt(Channels palette, unsigned pos, unsigned width) {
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
                        Tolerance t) {
  for (unsigned p = from; p < count && p + k <= count; p += 2)
    if (RunMatches(run, k, palette, p, t)) return p;
  return UINT32_MAX;
}

int AsPosition(uint32_t best) { return best == UINT32_MAX ? -1 : int(best); }

}  // namespace

struct RunIndex::Forest : PointForest {
  using PointForest::PointForest;
};

RunIndex::RunIndex(Channels palette, unsigned width, Tolerance t)
    : palette_(palette), width_(width), tolerance_(t), forest_(std::make_unique<Forest>(3 * width)) {}

RunIndex::~RunIndex() = default;

void RunIndex::Grow(unsigned count) {
  count_ = count;
  for (; indexed_ + width_ <= count_; indexed_ += 2) forest_->Add(PointAt(palette_, indexed_, width_));
}

int RunIndex::Find(const Rgb* run, unsigned k) const {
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
  MergeIndex(Channels from, unsigned fromCount, Channels to, unsigned width, Tolerance t, bool fewMatches)
      : to_(to), width_(width), tolerance_(t), others_(std::make_unique<PointForest>(3 * width)) {
    if (!fewMatches) return;
    slotOf_.assign(fromCount / 2, UINT32_MAX);
    std::vector<Point> points;
    for (unsigned p = 0; p + width <= fromCount; p += 2) points.push_back(PointAt(from, p, width));
    old_ = std::make_unique<Tree>(std::move(points), 3 * width);
    const std::vector<Point>& slots = old_->Points();
    for (unsigned i = 0; i < slots.size(); ++i) slotOf_[slots[i].pos / 2] = i;
    old_->DeactivateAll();
  }

  // Entries below `count` are now placed; source[i] is the old entry that
  // new entry i copies.
  void Grow(unsigned count, const uint32_t* source) {
    count_ = count;
    for (; indexed_ + width_ <= count_; indexed_ += 2) {
      if (!old_ || !ActivateOld(indexed_, source)) others_->Add(PointAt(to_, indexed_, width_));
    }
  }

  int Find(const Rgb* run, unsigned k) {
    const Box box = BoxAround(run, k, tolerance_);
    uint32_t best = UINT32_MAX;
    if (old_) SearchTree(*old_, box, best, stack_);
    others_->Search(box, best);
    if (best == UINT32_MAX) best = FindIncomplete(run, k, to_, indexed_, count_, tolerance_);
    if (old_) CountLookup(best != UINT32_MAX);
    return AsPosition(best);
  }

 private:
  static constexpr unsigned kFirstLookups = 256, kMatchShare = 16;  // one in sixteen

  // Whether new position p holds an old position's entries; if so, that old
  // position is active from p on.  A later copy of the same entries can
  // never be the first match, so only the first one counts.
  bool ActivateOld(unsigned p, const uint32_t* source) {
    const uint32_t old = source[p];
    bool same = old / 2 < slotOf_.size() && slotOf_[old / 2] != UINT32_MAX;
    for (unsigned j = 1; j < width_ && same; ++j) same = source[p + j] == old + j;
    if (!same) return false;
    const unsigned slot = slotOf_[old / 2];
    if (old_->Points()[slot].pos == UINT32_MAX) old_->Activate(slot, p);
    return true;
  }

  void CountLookup(bool matched) {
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
                    std::vector<KnownRun>* known) {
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

MergedPalette MergeRuns(Channels from, uint32_t* addresses, const uint8_t* modes,
                        unsigned blocks, Tolerance t) {
  // A block that shared a run before may need a run of its own now, so the
  // new palette can outgrow the old one; it is sized for every block's run.
  unsigned capacity = 0, width = 2, highest = 0, fromCount = 0;
  for (unsigned j = 0; j < blocks; ++j) {
    capacity += RunSize(modes[j]);
    width = std::max(width, RunSize(modes[j]));
    highest = std::max(highest, addresses[j]);
    fromCount = std::max(fromCount, 2 * addresses[j] + RunSize(modes[j]));
  }
  MergedPalette merged;
  merged.r.resize(capacity), merged.g.resize(capacity), merged.b.resize(capacity);
  const Channels to{merged.r.data(), merged.g.data(), merged.b.data()};
  // known[2 * address + (size == 4)]
  std::vector<KnownRun> known(blocks ? 2 * (size_t(highest) + 1) : 0);
  MergeIndex index(from, fromCount, to, width, t, MostlyUnshared(addresses, modes, blocks, &known));
  std::vector<uint32_t> source(capacity);  // the old entry each new one copies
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
    for (unsigned i = 0; i < size; ++i) to.Set(placed + i, run[i]), source[placed + i] = start + i;
    placed += size;
    index.Grow(placed, source.data());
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
