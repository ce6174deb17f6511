// Fitting one block's colours for the refining encoder.
//
// Both fits alternate two steps that can only lower the error: every texel
// takes its nearest shown colour, then the stored colours move to the best
// five-bit values for that assignment.  For free colours (modes 0 and 2) the
// best value of a channel is the shown value nearest to the mean of the
// texels that take it.  For the two-colour modes the shown colours are
// mixes of both stored ones, so each channel's pair is solved by least
// squares and the five-bit pairs around that solution are tried.  (Trying
// every stored channel one step up and down afterwards, with the texels
// assigned anew, gained 0.06 dB on photographs for twice the time.)
#include "tex4x4_quality_fit.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color_mix.h"

namespace Orbim::Tex4x4 {
namespace {

constexpr unsigned kLevels = kBlockColors;
constexpr unsigned kMaxRounds = 8;
constexpr int kPairReach = 1;  // five-bit steps tried around a least-squares pair
constexpr uint8_t kMaxFive = kChannelLevels - 1;
constexpr uint8_t kOpaqueMode = 2;  // mode bit 1: no transparent texel

using Channel = uint8_t Rgb::*;
constexpr Channel kChannels[] = {&Rgb::r, &Rgb::g, &Rgb::b};
using Channel5 = uint8_t Color5::*;
constexpr Channel5 kChannels5[] = {&Color5::r, &Color5::g, &Color5::b};

bool IsOpaque(const QualityBlock& block, unsigned t) { return block.opaque >> t & 1; }
bool TwoColorMode(unsigned mode) { return mode & 1; }
unsigned StoredColors(unsigned mode) { return kStoredBlockColours[mode]; }

// The shown value of level `level` of a two-colour mode from the stored
// channel values a and b, formed as the hardware forms it: from the stored
// five bits, the mix cut to five bits again.
uint8_t PairLevel(unsigned mode, unsigned level, uint8_t a, uint8_t b)
{
    const uint8_t wa = uint8_t(a << 3), wb = uint8_t(b << 3);
    switch (level) {
        case 0:
            return ToFiveBits(wa);
        case 1:
            return ToFiveBits(wb);
        case 2:
            return ToFiveBits(mode == 1 ? MixHalf(wa, wb) : MixFiveThree(wa, wb));
        default:
            return ToFiveBits(MixFiveThree(wb, wa));
    }
}

// The share of the first stored colour in each level of a two-colour mode.
double LevelWeight(unsigned mode, unsigned level)
{
    constexpr double kThree[] = {1.0, 0.0, 5.0 / 8, 3.0 / 8};
    constexpr double kOne[] = {1.0, 0.0, 0.5, 0.0};
    return mode == 1 ? kOne[level] : kThree[level];
}

uint8_t ClampFive(int v) { return uint8_t(std::clamp(v, 0, int(kMaxFive))); }

// The five-bit value whose shown value is nearest to the mean of `count`
// values adding up to `sum` (taken to the nearest whole value).
uint8_t NearestToMean(unsigned sum, unsigned count)
{
    return uint8_t(NearestLevel(uint8_t((2 * sum + count) / (2 * count))));
}

// Per level of one channel: how many texels take it and the sum of their values.
struct LevelSums {
    unsigned count[kLevels] = {};
    unsigned sum[kLevels] = {};
};

LevelSums SumLevels(const QualityBlock& block, const uint8_t* indexes, unsigned channel)
{
    LevelSums s;
    for (unsigned t = 0; t < kBlockTexels; ++t) {
        if (!IsOpaque(block, t)) continue;
        ++s.count[indexes[t]];
        s.sum[indexes[t]] += block.channel[channel][t];
    }
    return s;
}

// The channel's error for the pair (a, b), less the texels' own squares.
int64_t PairError(const LevelSums& s, unsigned mode, uint8_t a, uint8_t b)
{
    int64_t e = 0;
    for (unsigned l = 0; l < kLevels; ++l) {
        const int64_t v = PairLevel(mode, l, a, b);
        e += s.count[l] * v * v - 2 * v * s.sum[l];
    }
    return e;
}

// The least-squares pair of one channel in five-bit units, or false when
// the levels taken do not determine both colours.
bool SolvePair(const LevelSums& s, unsigned mode, double* a, double* b)
{
    double aa = 0, ab = 0, bb = 0, ra = 0, rb = 0;
    for (unsigned l = 0; l < kLevels; ++l) {
        const double w = LevelWeight(mode, l), n = s.count[l];
        aa += n * w * w, ab += n * w * (1 - w), bb += n * (1 - w) * (1 - w);
        ra += w * s.sum[l], rb += (1 - w) * s.sum[l];
    }
    const double det = aa * bb - ab * ab;
    if (det < 1e-9) return false;
    *a = (ra * bb - rb * ab) / det * kMaxFive / 255.0;
    *b = (rb * aa - ra * ab) / det * kMaxFive / 255.0;
    return true;
}

// The best pair of one channel for the texels' levels: the current pair or
// one within kPairReach of the least-squares solution.
void FitPairChannel(const LevelSums& s, unsigned mode, uint8_t* a, uint8_t* b)
{
    double fa, fb;
    if (!SolvePair(s, mode, &fa, &fb)) return;
    int64_t best = PairError(s, mode, *a, *b);
    const int ca = int(std::lround(fa)), cb = int(std::lround(fb));
    for (int i = ca - kPairReach; i <= ca + kPairReach; ++i) {
        for (int j = cb - kPairReach; j <= cb + kPairReach; ++j) {
            const uint8_t ta = ClampFive(i), tb = ClampFive(j);
            const int64_t e = PairError(s, mode, ta, tb);
            if (e < best) best = e, *a = ta, *b = tb;
        }
    }
}

// The colours stored for a mode, moved to the best values for the
// texels' current indexes.
void FitStored(const QualityBlock& block, const uint8_t* indexes, ModeFit* fit)
{
    for (unsigned c = 0; c < 3; ++c) {
        const LevelSums s = SumLevels(block, indexes, c);
        if (TwoColorMode(fit->mode)) {
            FitPairChannel(s, fit->mode, &(fit->stored[0].*kChannels5[c]),
                           &(fit->stored[1].*kChannels5[c]));
            continue;
        }
        for (unsigned l = 0; l < StoredColors(fit->mode); ++l)
            if (s.count[l] > 0) fit->stored[l].*kChannels5[c] = NearestToMean(s.sum[l], s.count[l]);
    }
}

uint32_t ErrorOf(const QualityBlock& block, const ModeFit& fit, uint8_t* indexes = nullptr)
{
    return BlockError(block, ShowBlockColors(fit.mode, fit.stored), indexes);
}

// Alternates assignment and colour fitting until the error stops falling.
ModeFit Refine(const QualityBlock& block, ModeFit fit)
{
    uint8_t indexes[kBlockTexels];
    fit.error = ErrorOf(block, fit, indexes);
    for (unsigned round = 0; round < kMaxRounds; ++round) {
        ModeFit next = fit;
        FitStored(block, indexes, &next);
        uint8_t nextIndexes[kBlockTexels];
        next.error = ErrorOf(block, next, nextIndexes);
        if (next.error >= fit.error) break;
        fit = next;
        std::copy_n(nextIndexes, kBlockTexels, indexes);
    }
    return fit;
}

ModeFit Best(const ModeFit& a, const ModeFit& b) { return b.error < a.error ? b : a; }

// The opaque texels along the principal axis of their colours: each
// texel's position on it, from which the fits take their first colours.
struct AxisOrder {
    uint8_t texel[kBlockTexels];
    unsigned count = 0;
};

std::array<double, 3> PrincipalAxis(const QualityBlock& block, const std::array<double, 3>& mean)
{
    double cov[3][3] = {};
    for (unsigned t = 0; t < kBlockTexels; ++t) {
        if (!IsOpaque(block, t)) continue;
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j)
                cov[i][j] += (block.channel[i][t] - mean[i]) * (block.channel[j][t] - mean[j]);
    }
    std::array<double, 3> v{1, 1, 1};
    for (unsigned step = 0; step < 8; ++step) {
        std::array<double, 3> w{};
        for (unsigned i = 0; i < 3; ++i)
            for (unsigned j = 0; j < 3; ++j) w[i] += cov[i][j] * v[j];
        const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        if (norm < 1e-12) break;
        for (unsigned i = 0; i < 3; ++i) v[i] = w[i] / norm;
    }
    return v;
}

AxisOrder OrderAlongAxis(const QualityBlock& block)
{
    AxisOrder order;
    std::array<double, 3> mean{};
    for (unsigned t = 0; t < kBlockTexels; ++t) {
        if (!IsOpaque(block, t)) continue;
        order.texel[order.count++] = uint8_t(t);
        for (unsigned c = 0; c < 3; ++c) mean[c] += block.channel[c][t];
    }
    if (order.count == 0) return order;
    for (double& m : mean) m /= order.count;
    const std::array<double, 3> axis = PrincipalAxis(block, mean);
    double key[kBlockTexels];
    for (unsigned t = 0; t < kBlockTexels; ++t) {
        key[t] = 0;
        for (unsigned c = 0; c < 3; ++c) key[t] += (block.channel[c][t] - mean[c]) * axis[c];
    }
    for (unsigned i = 1; i < order.count; ++i)  // insertion sort: stable, and no buffer
        for (unsigned j = i; j > 0 && key[order.texel[j - 1]] < key[order.texel[j]]; --j)
            std::swap(order.texel[j - 1], order.texel[j]);
    return order;
}

// The two-colour fit of one mode from the axis's two ends.
ModeFit FitTwo(const QualityBlock& block, const AxisOrder& order, uint8_t mode)
{
    ModeFit fit;
    fit.mode = mode;
    fit.stored[0] = FiveOf(block.Color(order.texel[0]));
    fit.stored[1] = FiveOf(block.Color(order.texel[order.count - 1]));
    return Refine(block, fit);
}

// The free colours starting from the mean of k runs of texels along the axis.
ModeFit AxisSeed(const QualityBlock& block, const AxisOrder& order, uint8_t mode)
{
    ModeFit fit;
    fit.mode = mode;
    const unsigned k = StoredColors(mode);
    for (unsigned i = 0; i < k; ++i) {
        const unsigned from = i * order.count / k,
                       to = std::max(from + 1, (i + 1) * order.count / k);
        unsigned sum[3] = {};
        for (unsigned n = from; n < to; ++n)
            for (unsigned c = 0; c < 3; ++c) sum[c] += block.channel[c][order.texel[n]];
        for (unsigned c = 0; c < 3; ++c)
            fit.stored[i].*kChannels5[c] = NearestToMean(sum[c], to - from);
    }
    return fit;
}

// The free colours that show what the two-colour fit shows.
ModeFit FromTwo(const ModeFit& two, uint8_t mode)
{
    ModeFit fit;
    fit.mode = mode;
    const ShownColors shown = ShowBlockColors(two.mode, two.stored);
    for (unsigned i = 0; i < StoredColors(mode); ++i)
        fit.stored[i] = FiveOf(shown.color[std::min(i, shown.count - 1)]);
    return fit;
}

ModeFit Seeded(const Color5* seed, uint8_t mode)
{
    ModeFit fit;
    fit.mode = mode;
    std::copy_n(seed, StoredColors(mode), fit.stored);
    return fit;
}

// The distinct colours of the opaque texels, as far as `most` of them.
struct FewColors {
    Color5 color[kBlockColors];
    unsigned count = 0;
};

FewColors FindFewColors(const QualityBlock& block, const AxisOrder& order, unsigned most)
{
    FewColors few;
    Rgb seen[kBlockColors];
    for (unsigned n = 0; n < order.count; ++n) {
        const Rgb c = block.Color(order.texel[n]);
        if (std::find(seen, seen + few.count, c) != seen + few.count) continue;
        if (few.count == most) {
            few.count = most + 1;  // more than `most`
            return few;
        }
        seen[few.count] = c;
        few.color[few.count++] = FiveOf(c);
    }
    return few;
}

// Where the mode can store every distinct colour, each texel's nearest
// shown colour is its own colour's: no fit does better.
bool FitsExactly(const QualityBlock& block, const FewColors& few, ModeFit* fit)
{
    if (few.count > StoredColors(fit->mode)) return false;
    for (unsigned i = 0; i < StoredColors(fit->mode); ++i)
        fit->stored[i] = few.color[std::min(i, few.count - 1)];
    fit->error = ErrorOf(block, *fit);
    return true;
}

}  // namespace

ShownColors ShowBlockColors(unsigned mode, const Color5* stored)
{
    ShownColors shown;
    shown.count = mode & kOpaqueMode ? kBlockColors : kBlockColors - 1;
    for (unsigned i = 0; i < shown.count; ++i) {
        if (!TwoColorMode(mode)) {
            shown.color[i] = Shown(stored[i]);
            continue;
        }
        for (unsigned c = 0; c < 3; ++c)
            shown.color[i].*kChannels[c] =
                PairLevel(mode, i, stored[0].*kChannels5[c], stored[1].*kChannels5[c]);
    }
    return shown;
}

uint32_t BlockError(const QualityBlock& block, const ShownColors& shown, uint8_t* indexes)
{
    // Texel by texel in lanes, colour after colour, so that the loops vectorise.
    uint32_t best[kBlockTexels];
    uint8_t index[kBlockTexels] = {};
    std::fill_n(best, kBlockTexels, UINT32_MAX);
    for (unsigned i = 0; i < shown.count; ++i) {
        const int sr = shown.color[i].r, sg = shown.color[i].g, sb = shown.color[i].b;
        for (unsigned t = 0; t < kBlockTexels; ++t) {
            const int dr = block.channel[0][t] - sr, dg = block.channel[1][t] - sg,
                      db = block.channel[2][t] - sb;
            const uint32_t d = uint32_t(dr * dr + dg * dg + db * db);
            const bool nearer = d < best[t];
            best[t] = nearer ? d : best[t];
            index[t] = nearer ? uint8_t(i) : index[t];
        }
    }
    uint32_t total = 0;
    for (unsigned t = 0; t < kBlockTexels; ++t) total += (0u - (block.opaque >> t & 1u)) & best[t];
    if (indexes) std::copy_n(index, kBlockTexels, indexes);
    return total;
}

BlockFits FitBlock(const QualityBlock& block, const Color5* seed)
{
    BlockFits fits;
    const AxisOrder order = OrderAlongAxis(block);
    if (order.count == 0) return fits;
    const bool transparent = block.transparent();
    const FewColors few = FindFewColors(block, order, kBlockColors);
    fits.two.mode = transparent ? 1 : 3;
    if (!FitsExactly(block, few, &fits.two)) fits.two = FitTwo(block, order, fits.two.mode);
    const uint8_t four = transparent ? 0 : kOpaqueMode;
    fits.four.mode = four;
    if (FitsExactly(block, few, &fits.four)) return fits;
    fits.four = Refine(block, FromTwo(fits.two, four));
    fits.four = Best(fits.four, Refine(block, AxisSeed(block, order, four)));
    if (seed) fits.four = Best(fits.four, Refine(block, Seeded(seed, four)));
    return fits;
}

}  // namespace Orbim::Tex4x4
