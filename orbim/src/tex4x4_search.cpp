// The exhaustive colour search of a 4x4 block.  Every choice of k positions
// of the block's colour list (k = 2, 3 or 4) is a candidate palette; its error
// is the sum, over the whole list, of each colour's distance to the nearest
// palette colour, and the first choice in lexicographic order of positions
// with the smallest error wins.  Which positions win matters, not only which
// colours: the final luminance sort exchanges entries, so colours of equal
// luminance come out in an order that depends on the trial order.
//
// Up to 1820 choices of 16 positions make this the costly step of the
// conversion, so the search finds the same winner with less work:
//  - distances between the list's distinct colours are computed once, and
//    each distinct colour counts with its number of list entries;
//  - a choice is dropped as soon as its partial error reaches the best so
//    far: only a strictly smaller error can replace the best;
//  - a partial choice is dropped when even the nearest colours still
//    available after it cannot bring its error below the best;
//  - at each level only the first position of each colour is tried: a later
//    position with the same colour leads to the same palettes, later in the
//    order, and so can never win;
//  - an error of 0 ends the search, as no later choice could replace it.
#include <algorithm>
#include <climits>

#include "tex4x4_pickers.h"

namespace Orbim::Tex4x4 {
namespace {

class ColorSearch {
 public:
  ColorSearch(const Rgb* list, unsigned count, unsigned choose, bool linear, bool transparent)
      : list_(list), count_(count), choose_(choose), linear_(linear),
        transparent_(transparent), distinct_(FindDistinctColors(list, count)) {
    PrepareDistances();
    uint32_t unset[kBlockTexels];
    std::fill_n(unset, distinct_.count, UINT32_MAX);
    Descend(0, 0, unset);
  }

  // The winning choice as trial palette: the first chosen position goes to
  // the last entry, the last chosen position to entry 0.
  BlockPalette Best() const {
    BlockPalette out;
    out.count = choose_;
    for (unsigned m = 0; m < choose_; ++m) out.color[choose_ - 1 - m] = list_[bestPos_[m]];
    return out;
  }

 private:
  void PrepareDistances() {
    const unsigned n = distinct_.count;
    for (unsigned a = 0; a < n; ++a)
      for (unsigned b = 0; b < n; ++b) distance_[a][b] = ColorDistance(distinct_.color[a], distinct_.color[b]);
    // nearestFrom_[p][e]: distance from distinct colour e to the nearest
    // colour at list position p or later.
    std::fill_n(nearestFrom_[count_], n, UINT32_MAX);
    for (unsigned p = count_; p-- > 0;)
      for (unsigned e = 0; e < n; ++e)
        nearestFrom_[p][e] = std::min(nearestFrom_[p + 1][e], distance_[e][distinct_.of[p]]);
  }

  void Descend(unsigned level, unsigned from, const uint32_t* nearest) {
    bool tried[kBlockTexels] = {};
    for (unsigned p = from; p + (choose_ - level) <= count_ && !finished_; ++p) {
      const unsigned id = distinct_.of[p];
      if (tried[id]) continue;
      tried[id] = true;
      pos_[level] = p;
      if (level + 1 == choose_) {
        Evaluate(nearest, id);
        continue;
      }
      uint32_t next[kBlockTexels];
      for (unsigned e = 0; e < distinct_.count; ++e) next[e] = std::min(nearest[e], distance_[e][id]);
      if (linear_ || LowerBound(next, p + 1) < best_) Descend(level + 1, p + 1, next);
    }
  }

  // The least error any completion of a partial choice can reach: every
  // colour at best gets its nearest colour among the positions still open.
  uint32_t LowerBound(const uint32_t* nearest, unsigned from) const {
    uint32_t bound = 0;
    for (unsigned e = 0; e < distinct_.count; ++e)
      bound += distinct_.weight[e] * std::min(nearest[e], nearestFrom_[from][e]);
    return bound;
  }

  void Evaluate(const uint32_t* nearest, unsigned id) {
    Rgb mixes[kBlockColors];
    unsigned mixCount = 0;
    if (linear_) {
      // Trial entry 0 is the later position's colour, entry 1 the earlier one's.
      mixes[0] = distinct_.color[id];
      mixes[1] = list_[pos_[0]];
      mixCount = ExpandLinear(mixes, transparent_) - 2;
    }
    uint32_t error = 0;
    for (unsigned e = 0; e < distinct_.count && error < best_; ++e) {
      uint32_t d = std::min(nearest[e], distance_[e][id]);
      for (unsigned m = 0; m < mixCount && d != 0; ++m)
        d = std::min(d, ColorDistance(distinct_.color[e], mixes[2 + m]));
      error += distinct_.weight[e] * d;
    }
    if (error >= best_) return;
    best_ = error;
    std::copy_n(pos_, choose_, bestPos_);
    finished_ = error == 0;
  }

  const Rgb* list_;
  unsigned count_, choose_;
  bool linear_, transparent_;
  DistinctColors distinct_;
  uint32_t distance_[kBlockTexels][kBlockTexels];
  uint32_t nearestFrom_[kBlockTexels + 1][kBlockTexels];
  unsigned pos_[kBlockColors] = {}, bestPos_[kBlockColors] = {};
  uint32_t best_ = UINT32_MAX;
  bool finished_ = false;
};

}  // namespace

BlockPalette PickRoundRobin(const Rgb* list, unsigned count, bool transparent, bool linear) {
  const unsigned choose = linear ? 2 : transparent ? 3 : 4;
  if (count < choose) {
    const DistinctColors distinct = FindDistinctColors(list, count);
    return PlaceFewColors(distinct.color, distinct.count, transparent);
  }
  BlockPalette out = ColorSearch(list, count, choose, linear, transparent).Best();
  SortByLuminance(out.color, choose);
  std::swap(out.color[1], out.color[choose - 1]);
  if (choose == 4) std::swap(out.color[2], out.color[3]);
  return out;
}

}  // namespace Orbim::Tex4x4
