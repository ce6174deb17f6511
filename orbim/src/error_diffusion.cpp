// Nearest entries with optional Floyd-Steinberg error diffusion; see
// error_diffusion.h.
//
// Errors are kept in fixed point: a texel's error times the share it passes
// on in 1/256 steps, times the kernel's sixteenths, so a texel adds the sum of
// what it received divided by 4096, rounded.

#include "error_diffusion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "nearest_color.h"
#include "palette_setup.h"
#include "shown_colors.h"
#include "worker_threads.h"

namespace Orbim {

namespace {

constexpr int kShareOne = 256;  // the unit of shares: 1/256
constexpr int kKernelSixteenths = 16;
constexpr int kAhead = 7, kBehindBelow = 3, kBelow = 5, kAheadBelow = 1;
constexpr int kScale = kShareOne * kKernelSixteenths;
// What a texel may receive, per channel: where the picture lies outside the
// palette's colours no choice pays the error back, and left to pile up it
// would smear into the next areas.
constexpr int kMaxCarried = 64;
// The share of its error a texel passes on at strength 1, in 1/256: all of
// it leaves smooth areas grainier than they need be; on the photographs and
// gradients of orbim_quality_bench, 7/8 gives the least error after a blur.
constexpr int kPassedAtFullStrength = 224;
constexpr unsigned int kChannels = 4;  // red, green, blue, alpha
// The least texels worth a thread of their own when nothing is diffused: a
// band's search prepares its candidate lists anew.
constexpr size_t kTexelsPerBand = 16384;

// The nearest alpha level for each 8-bit alpha value, the lower on a tie.
std::array<unsigned char, 256> NearestAlphaLevels(unsigned int levels)
{
    std::array<unsigned char, 256> nearest{};
    for (int value = 0; value < 256; ++value) {
        unsigned int best = 0;
        for (unsigned int level = 1; level <= levels; ++level) {
            if (std::abs(ShownAlpha(level, levels) - value) <
                std::abs(ShownAlpha(best, levels) - value))
                best = level;
        }
        nearest[value] = static_cast<unsigned char>(best);
    }
    return nearest;
}

int Clamped(int value) { return std::clamp(value, 0, 255); }

// Rounds received / kScale to the nearest whole value, halves upward, within
// kMaxCarried.
int Received(int received)
{
    return std::clamp((received + kScale / 2) >> 12, -kMaxCarried, kMaxCarried);
}
static_assert(kScale == 1 << 12);

class Diffuser {
public:
    Diffuser(const DiffusionPicture& picture, const DiffusionTarget& target)
        : m_picture(picture),
          m_target(target),
          m_search(*target.shown, target.exclude, kEvenWeights),
          m_strength(static_cast<int>(std::lround(target.strength * kPassedAtFullStrength))),
          m_rows{std::vector<int>(size_t(picture.width) * kChannels),
                 std::vector<int>(size_t(picture.width) * kChannels)}
    {
        if (target.alphaLevels != 0) m_alphaLevel = NearestAlphaLevels(target.alphaLevels);
    }

    void Run(unsigned char* indexes, unsigned char* alphaOut)
    {
        for (unsigned int y = 0; y < m_picture.height; ++y) {
            const bool forward = y % 2 == 0;
            for (unsigned int step = 0; step < m_picture.width; ++step) {
                const unsigned int x = forward ? step : m_picture.width - 1 - step;
                Texel(x, y, forward ? 1 : -1, indexes, alphaOut);
            }
            std::swap(m_rows[0], m_rows[1]);
            std::fill(m_rows[1].begin(), m_rows[1].end(), 0);
        }
    }

private:
    size_t At(unsigned int x, unsigned int y) const { return size_t(y) * m_picture.width + x; }

    bool KeyTransparent(size_t i) const
    {
        return m_target.transparency != nullptr && m_target.transparency[i] < kOpaqueThreshold;
    }
    bool Transparent(size_t i) const
    {
        return KeyTransparent(i) || (m_target.alphaLevels != 0 && m_picture.alpha[i] == 0);
    }

    unsigned int Nearest(int red, int green, int blue)
    {
        int index;
        if (m_cache.Lookup(red, green, blue, &index)) return unsigned(index);
        const unsigned int found = m_search.Find(red, green, blue);
        m_cache.Remember(red, green, blue, int(found));
        return found;
    }

    // The error ahead on this row and behind, below and ahead on the next,
    // each where the texel is inside the picture and not transparent.
    void Pass(unsigned int x, unsigned int y, int dir, const int (&error)[kChannels])
    {
        const int ahead = int(x) + dir, behind = int(x) - dir;
        const bool hasAhead = ahead >= 0 && ahead < int(m_picture.width);
        const bool hasBehind = behind >= 0 && behind < int(m_picture.width);
        const bool hasBelow = y + 1 < m_picture.height;
        if (hasAhead) Add(0, ahead, y, kAhead, error);
        if (!hasBelow) return;
        if (hasBehind) Add(1, behind, y + 1, kBehindBelow, error);
        Add(1, int(x), y + 1, kBelow, error);
        if (hasAhead) Add(1, ahead, y + 1, kAheadBelow, error);
    }

    void Add(unsigned int row, int x, unsigned int y, int weight, const int (&error)[kChannels])
    {
        if (Transparent(At(unsigned(x), y))) return;
        int* slot = &m_rows[row][size_t(x) * kChannels];
        for (unsigned int c = 0; c < kChannels; ++c) slot[c] += weight * error[c];
    }

    void Texel(unsigned int x, unsigned int y, int dir, unsigned char* indexes,
               unsigned char* alphaOut)
    {
        const size_t i = At(x, y);
        const int* received = &m_rows[0][size_t(x) * kChannels];
        const bool transparent = Transparent(i);
        int value[kChannels];
        for (unsigned int c = 0; c < 3; ++c) {
            value[c] = m_picture.channels[c][i] + (transparent ? 0 : Received(received[c]));
            value[c] = Clamped(value[c]);
        }
        const unsigned int index = KeyTransparent(i) ? 0 : Nearest(value[0], value[1], value[2]);
        indexes[i] = static_cast<unsigned char>(index);
        int error[kChannels] = {0, 0, 0, 0};
        if (m_target.alphaLevels != 0) {
            const int alpha = m_picture.alpha[i];
            value[3] = Clamped(alpha + (transparent ? 0 : Received(received[3])));
            const unsigned char shown = ShownAlpha(m_alphaLevel[value[3]], m_target.alphaLevels);
            alphaOut[i] = shown;
            error[3] = (value[3] - shown) * m_strength;
        }
        if (transparent || m_strength == 0) return;
        const CColorPalette& palette = *m_target.shown;
        if (index < palette.GetNumber()) {
            error[0] = (value[0] - palette.GetRedChannel()[index]) * m_strength;
            error[1] = (value[1] - palette.GetGreenChannel()[index]) * m_strength;
            error[2] = (value[2] - palette.GetBlueChannel()[index]) * m_strength;
        }
        Pass(x, y, dir, error);
    }

    const DiffusionPicture& m_picture;
    const DiffusionTarget& m_target;
    NearestColorSearch m_search;
    NearestColorCache m_cache;
    int m_strength;
    std::array<unsigned char, 256> m_alphaLevel{};
    // The error received by the texels of this row and the next.
    std::array<std::vector<int>, 2> m_rows;
};

}  // namespace

void DiffuseToPalette(const DiffusionPicture& picture, const DiffusionTarget& target,
                      unsigned char* indexes, unsigned char* alphaOut)
{
    const size_t texels = size_t(picture.width) * picture.height;
    const unsigned threads =
        unsigned(std::min<size_t>({WorkerThreads(), picture.height, texels / kTexelsPerBand}));
    if (target.strength > 0 || threads < 2) {
        Diffuser(picture, target).Run(indexes, alphaOut);
        return;
    }
    // Without diffusion each texel stands alone: one band of rows a thread.
    const size_t rowsPerBand = (picture.height + threads - 1) / threads;
    RunChunks(picture.height, rowsPerBand, threads, [&](size_t begin, size_t end, unsigned) {
        const size_t offset = begin * picture.width;
        DiffusionPicture band = picture;
        band.height = unsigned(end - begin);
        for (const unsigned char*& channel : band.channels) channel += offset;
        if (band.alpha != nullptr) band.alpha += offset;
        DiffusionTarget bandTarget = target;
        if (bandTarget.transparency != nullptr) bandTarget.transparency += offset;
        Diffuser(band, bandTarget)
            .Run(indexes + offset, alphaOut != nullptr ? alphaOut + offset : nullptr);
    });
}

}  // namespace Orbim
