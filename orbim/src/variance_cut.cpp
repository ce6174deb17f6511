// The variance cut that seeds the quality processor's palette; see
// variance_cut.h.  A split sorts only the box's own cells, so cutting a
// histogram of c cells into k boxes costs about c log c per level of splits.

#include "variance_cut.h"

#include <algorithm>
#include <numeric>

namespace Orbim {

namespace {

// A box: the cells order[begin, end) and their totals.
struct Box {
    unsigned int begin, end;
    uint64_t count;
    uint64_t sum[3];
    // Weighted squared distance of the cells' means from the box's mean,
    // per channel: what splitting the box can remove.
    double spread[3];

    double Error() const { return spread[0] + spread[1] + spread[2]; }
};

double SquaredOver(double sum, double count) { return sum * sum / count; }

Box MakeBox(const std::vector<HistogramCell>& cells, const std::vector<unsigned int>& order,
            unsigned int begin, unsigned int end)
{
    Box box{begin, end, 0, {0, 0, 0}, {0, 0, 0}};
    double cellSquares[3] = {0, 0, 0};
    for (unsigned int i = begin; i < end; ++i) {
        const HistogramCell& cell = cells[order[i]];
        box.count += cell.count;
        for (unsigned int c = 0; c < 3; ++c) {
            box.sum[c] += cell.sum[c];
            cellSquares[c] += SquaredOver(double(cell.sum[c]), double(cell.count));
        }
    }
    for (unsigned int c = 0; c < 3; ++c) {
        box.spread[c] = cellSquares[c] - SquaredOver(double(box.sum[c]), double(box.count));
    }
    return box;
}

unsigned int WidestChannel(const Box& box)
{
    unsigned int widest = 0;
    for (unsigned int c = 1; c < 3; ++c) {
        if (box.spread[c] > box.spread[widest]) widest = c;
    }
    return widest;
}

// The first cell of the upper half: the split that leaves the least error,
// i.e. the largest sum of |S|^2 / n over the two halves.
unsigned int BestSplit(const std::vector<HistogramCell>& cells,
                       const std::vector<unsigned int>& order, const Box& box)
{
    uint64_t count = 0;
    uint64_t sum[3] = {0, 0, 0};
    double bestScore = -1;
    unsigned int best = box.begin + 1;
    for (unsigned int i = box.begin; i + 1 < box.end; ++i) {
        const HistogramCell& cell = cells[order[i]];
        count += cell.count;
        double score = 0;
        for (unsigned int c = 0; c < 3; ++c) {
            sum[c] += cell.sum[c];
            score += SquaredOver(double(sum[c]), double(count)) +
                     SquaredOver(double(box.sum[c] - sum[c]), double(box.count - count));
        }
        if (score > bestScore) bestScore = score, best = i + 1;
    }
    return best;
}

void SplitBox(const std::vector<HistogramCell>& cells, std::vector<unsigned int>& order,
              std::vector<Box>& boxes, unsigned int which)
{
    const Box box = boxes[which];
    const unsigned int channel = WidestChannel(box);
    std::sort(order.begin() + box.begin, order.begin() + box.end,
              [&](unsigned int a, unsigned int b) {
                  const double ma = cells[a].Mean(channel), mb = cells[b].Mean(channel);
                  return ma != mb ? ma < mb : cells[a].key < cells[b].key;
              });
    const unsigned int split = BestSplit(cells, order, box);
    boxes[which] = MakeBox(cells, order, box.begin, split);
    boxes.push_back(MakeBox(cells, order, split, box.end));
}

// The box with the most error left to remove, or none (boxes.size()).
unsigned int WorstBox(const std::vector<Box>& boxes)
{
    unsigned int worst = unsigned(boxes.size());
    double worstError = 0;
    for (unsigned int i = 0; i < boxes.size(); ++i) {
        if (boxes[i].end - boxes[i].begin < 2 || boxes[i].Error() <= worstError) continue;
        worstError = boxes[i].Error();
        worst = i;
    }
    return worst;
}

}  // namespace

unsigned int MeanCode(const uint64_t (&sum)[3], uint64_t count)
{
    unsigned int levels[3];
    for (unsigned int c = 0; c < 3; ++c)
        levels[c] = NearestMeanLevel(double(sum[c]) / double(count));
    return CodeFromChannels(levels);
}

std::vector<unsigned int> VarianceCutSeed(const std::vector<HistogramCell>& cells,
                                          unsigned int entries)
{
    if (cells.empty() || entries == 0) return {};
    std::vector<unsigned int> order(cells.size());
    std::iota(order.begin(), order.end(), 0u);
    std::vector<Box> boxes{MakeBox(cells, order, 0, unsigned(cells.size()))};
    while (boxes.size() < entries) {
        const unsigned int worst = WorstBox(boxes);
        if (worst == boxes.size()) break;
        SplitBox(cells, order, boxes, worst);
    }
    std::vector<unsigned int> codes;
    for (const Box& box : boxes) codes.push_back(MeanCode(box.sum, box.count));
    return codes;
}

}  // namespace Orbim
