// Lloyd refinement over the colour histogram; see palette_refinement.h.
//
// The cells' nearest entries are searched on the conversion's threads, in
// chunks with a search of each worker's own; each cell's answer depends only
// on the cell and the palette, and the errors are whole numbers, so the
// result is the same for any number of threads.

#include "palette_refinement.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "nearest_color.h"
#include "orbim/color_palette.h"
#include "variance_cut.h"
#include "worker_threads.h"

namespace Orbim {

namespace {

// Enough for any picture to settle; each pass costs about as much as
// converting a few thousand texels.
constexpr unsigned int kMaxPasses = 64;
// Cells per task of the nearest-entry search.
constexpr size_t kCellsPerTask = 4096;

struct Assignment {
    std::vector<unsigned int> owner;  // per cell, an index into the codes
    int64_t error = 0;
};

CColorPalette ShownPalette(const std::vector<unsigned int>& codes)
{
    CColorPalette palette;
    palette.Create(unsigned(codes.size()), 0, 0, 0);
    for (unsigned int i = 0; i < codes.size(); ++i) {
        palette.SetValue(ShownLevel(CodeChannel(codes[i], 0)), ShownLevel(CodeChannel(codes[i], 1)),
                         ShownLevel(CodeChannel(codes[i], 2)), i);
    }
    return palette;
}

unsigned char RoundedMean(const HistogramCell& cell, unsigned int channel)
{
    return static_cast<unsigned char>(std::lround(cell.Mean(channel)));
}

// Cells go to the entry nearest to their mean rounded to whole values, which
// is the nearest to the mean itself but for colours within half a step of
// lying as near to another entry.
Assignment Assign(const ColorHistogram& histogram, const std::vector<unsigned int>& codes)
{
    Assignment out;
    out.error = int64_t(histogram.SumOfSquares());
    if (codes.empty()) return out;
    const CColorPalette palette = ShownPalette(codes);
    const std::vector<HistogramCell>& cells = histogram.Cells();
    out.owner.resize(cells.size());
    const unsigned threads = WorkerThreads();
    std::vector<std::unique_ptr<NearestColorSearch>> searches(threads);
    std::vector<int64_t> errors((cells.size() + kCellsPerTask - 1) / kCellsPerTask, 0);
    RunChunks(cells.size(), kCellsPerTask, threads, [&](size_t begin, size_t end, unsigned worker) {
        if (!searches[worker])
            searches[worker] = std::make_unique<NearestColorSearch>(palette, -1, kEvenWeights);
        int64_t& error = errors[begin / kCellsPerTask];
        for (size_t i = begin; i < end; ++i) {
            const HistogramCell& cell = cells[i];
            out.owner[i] = searches[worker]->Find(RoundedMean(cell, 0), RoundedMean(cell, 1),
                                                  RoundedMean(cell, 2));
            error += CellErrorBeyondSquares(cell, codes[out.owner[i]]);
        }
    });
    for (int64_t error : errors) out.error += error;
    return out;
}

// The cells by how much error they carry in their owner's colour, largest
// first: where an unused entry helps most.
std::vector<unsigned int> CellsByError(const std::vector<HistogramCell>& cells,
                                       const std::vector<unsigned int>& codes,
                                       const Assignment& assignment)
{
    std::vector<double> error(cells.size());
    for (unsigned int i = 0; i < cells.size(); ++i) {
        double own = double(CellErrorBeyondSquares(cells[i], codes[assignment.owner[i]]));
        for (unsigned int c = 0; c < 3; ++c) {
            own += double(cells[i].sum[c]) * double(cells[i].sum[c]) / double(cells[i].count);
        }
        error[i] = own;
    }
    std::vector<unsigned int> order(cells.size());
    for (unsigned int i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned int a, unsigned int b) { return error[a] > error[b]; });
    return order;
}

// One Lloyd step: every entry to its cells' mean; empty or repeated entries
// to the cells with the most error.  Entries that find no cell are dropped.
std::vector<unsigned int> MoveEntries(const std::vector<HistogramCell>& cells,
                                      const std::vector<unsigned int>& codes,
                                      const Assignment& assignment)
{
    struct Totals {
        uint64_t count = 0;
        uint64_t sum[3] = {0, 0, 0};
    };
    std::vector<Totals> totals(codes.size());
    for (unsigned int i = 0; i < cells.size(); ++i) {
        Totals& t = totals[assignment.owner[i]];
        t.count += cells[i].count;
        for (unsigned int c = 0; c < 3; ++c) t.sum[c] += cells[i].sum[c];
    }
    std::vector<bool> used(kColorCodes, false);
    std::vector<unsigned int> moved;
    unsigned int empty = 0;
    for (const Totals& t : totals) {
        const unsigned int code = t.count != 0 ? MeanCode(t.sum, t.count) : 0;
        if (t.count == 0 || used[code]) {
            ++empty;
            continue;
        }
        used[code] = true;
        moved.push_back(code);
    }
    if (empty == 0) return moved;
    for (unsigned int cell : CellsByError(cells, codes, assignment)) {
        if (empty == 0) break;
        const unsigned int code = MeanCode(cells[cell].sum, cells[cell].count);
        if (used[code]) continue;
        used[code] = true;
        moved.push_back(code);
        --empty;
    }
    return moved;
}

}  // namespace

PaletteFit FitPalette(const ColorHistogram& histogram, std::vector<unsigned int> codes)
{
    const int64_t error = Assign(histogram, codes).error;
    return {std::move(codes), error};
}

PaletteFit RefinePalette(const ColorHistogram& histogram, std::vector<unsigned int> seed)
{
    const std::vector<HistogramCell>& cells = histogram.Cells();
    Assignment current = Assign(histogram, seed);
    PaletteFit best{std::move(seed), current.error};
    for (unsigned int pass = 0; pass < kMaxPasses && !cells.empty(); ++pass) {
        std::vector<unsigned int> next = MoveEntries(cells, best.codes, current);
        if (next == best.codes) break;
        Assignment assignment = Assign(histogram, next);
        if (assignment.error >= best.error) break;
        best = {std::move(next), assignment.error};
        current = std::move(assignment);
    }
    return best;
}

}  // namespace Orbim
