// Literal implementations for comparison with the library's fast ones.

#include "reference_algorithms.h"

#include <numeric>
#include <utility>

using namespace Orbim;

namespace reference {

// Slow, direct versions of the library's algorithms that fix the expected results, including which
// of several equal candidates wins. ConvertToPalette is the top of the chain: it decides which
// texels are transparent, collects the others, reduces them through CutCommonColor and MedianCut,
// and maps texels with FindNearColor. MedianCut orders the channels with SelectionSort, whose
// exchanges can reverse equal values, so replacing it with a stable sort would change the colours
// picked. No state is kept between calls.
void SelectionSort(std::vector<unsigned char>& bytes, std::vector<unsigned int>* companion,
                   unsigned int first, unsigned int last, bool descending)
{
    if (first == last) return;
    for (unsigned int p = first; p <= last; ++p) {
        unsigned int q = p;
        for (unsigned int i = p; i <= last; ++i) {
            // Strict comparisons keep the earliest of equal bytes. Ascending {2, 2, 1} becomes {1,
            // 2, 2} with the companion {0, 1, 2} turned into {2, 1, 0}, so the equal twos change
            // their order.
            if (descending ? bytes[i] > bytes[q] : bytes[i] < bytes[q]) q = i;
        }
        std::swap(bytes[p], bytes[q]);
        if (companion != nullptr) std::swap((*companion)[p], (*companion)[q]);
    }
}

int FindNearColor(const CColorPalette& palette, unsigned char red, unsigned char green,
                  unsigned char blue, int exclude)
{
    // Larger than any real distance, whose maximum is 255 * 255 * (900 + 3481 + 121) = 292742550.
    // That sum also fits in an int.
    unsigned int best = 0xFFFFFFFFu;
    int bestIndex = 0;
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        if (static_cast<int>(i) == exclude) continue;
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, i);
        const int dr = 30 * (red - r), dg = 59 * (green - g), db = 11 * (blue - b);
        const unsigned int d = static_cast<unsigned int>(dr * dr + dg * dg + db * db);
        // Strictly smaller, so the lowest index wins a tie.
        if (d < best) {
            best = d;
            bestIndex = static_cast<int>(i);
        }
    }
    // Only the low byte is returned, as index images store one byte per texel. With no candidate
    // the result is 0.
    return bestIndex & 0xFF;
}

CColorPalette CutCommonColor(const CColorPalette& palette)
{
    // Positions of first occurrences in the input. Comparing only with these is enough, since any
    // other earlier entry equals one of them, and it preserves first-seen order.
    std::vector<unsigned int> kept;
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, i);
        bool seen = false;
        for (unsigned int k : kept) {
            unsigned char kr, kg, kb;
            palette.GetValue(&kr, &kg, &kb, k);
            seen = seen || (kr == r && kg == g && kb == b);
        }
        if (!seen) kept.push_back(i);
    }
    CColorPalette result;
    result.Create(static_cast<unsigned int>(kept.size()), 0, 0, 0);
    for (unsigned int i = 0; i < kept.size(); ++i) {
        unsigned char r, g, b;
        palette.GetValue(&r, &g, &b, kept[i]);
        result.SetValue(r, g, b, i);
    }
    return result;
}

namespace {

// A channel in ascending order; entries[i] is the palette index from which values[i] came.
struct Sorted {
    std::vector<unsigned char> values;
    std::vector<unsigned int> entries;
};

Sorted SortChannel(const CData& channel)
{
    Sorted sorted;
    sorted.values.assign(channel.GetpData(), channel.GetpData() + channel.GetByteSize());
    sorted.entries.resize(sorted.values.size());
    std::iota(sorted.entries.begin(), sorted.entries.end(), 0u);
    // The last index is inclusive, so the channel must hold at least one byte, or size - 1 would
    // wrap around. MedianCut meets this by sorting only when it has more colours than out has
    // entries.
    SelectionSort(sorted.values, &sorted.entries, 0,
                  static_cast<unsigned int>(sorted.values.size()) - 1, false);
    return sorted;
}

}  // namespace

void MedianCut(CColorPalette& out, const CColorPalette& colours)
{
    const unsigned int N = colours.GetNumber();
    const unsigned int n = out.GetNumber();
    // Inputs that fit are copied whole, so out takes their entry count and keeps duplicates.
    if (N <= n) {
        out = colours;
        return;
    }
    const Sorted R = SortChannel(colours.GetRedChannel());
    const Sorted G = SortChannel(colours.GetGreenChannel());
    const Sorted B = SortChannel(colours.GetBlueChannel());
    // Finds the smallest level count whose squares 0, 1, 4 and so on sum to at least n. For n = 4,
    // two levels give 1 and three give 5, so the result is 3.
    unsigned int levels = 1;
    while (true) {
        unsigned int sum = 0;
        for (unsigned int i = 0; i < levels; ++i) sum += i * i;
        if (sum >= n) break;
        ++levels;
    }
    unsigned int w = 0;
    unsigned int s = N - 1;
    for (unsigned int level = 0; level < levels; ++level) {
        unsigned int lo = 0, hi = s;
        // Windows of length s share their end points, and a shorter remainder is skipped. With N =
        // 5, level 0 covers [0, 4], level 1 covers [0, 2] and [2, 4], and level 2 covers four
        // windows of length 1.
        while (hi < N) {
            const int dR = R.values[hi] - R.values[lo];
            const int dG = G.values[hi] - G.values[lo];
            const int dB = B.values[hi] - B.values[lo];
            const unsigned int mid = (lo + hi) >> 1;
            unsigned int index;
            // A channel must beat both others to be chosen, so any tie for the widest goes to
            // blue, even if blue spreads least.
            if (dG > dB && dG > dR) {
                index = G.entries[mid];
            } else if (dR > dB && dR > dG) {
                index = R.entries[mid];
            } else {
                index = B.entries[mid];
            }
            unsigned char r, g, b;
            // The index leads back to one input colour, so the three channels written belong
            // together and no new colour is mixed.
            colours.GetValue(&r, &g, &b, index);
            out.SetValue(r, g, b, w);
            if (++w == n) return;
            lo = hi;
            hi = hi + s;
        }
        // s passes 1 before it could reach 0, and at length 1 there are N - 1 >= n windows, so out
        // is full before a zero step could stop hi from advancing.
        s >>= 1;
    }
}

namespace {

// Keeps the top five bits and repeats the top three of them below: 0x80 becomes 0x84, and 0xFF
// stays 0xFF.
unsigned char Reduce5(unsigned char v) { return static_cast<unsigned char>((v & 0xF8) | (v >> 5)); }

}  // namespace

PaletteConversion ConvertToPalette(const CDirectColorImage& image, const CAlphaImage& alphaIn,
                                   const CDefaultColorProcessor::tConvertFactor& factor,
                                   unsigned int capacity)
{
    PaletteConversion result;
    const unsigned int texels = image.GetNumber();
    // A private copy, because colour-key transparency overwrites it below while the caller's image
    // stays unchanged.
    std::vector<unsigned char> alpha(alphaIn.GetAlphaChannel().GetpData(),
                                     alphaIn.GetAlphaChannel().GetpData() + texels);
    const CData& R = image.GetRedChannel();
    const CData& G = image.GetGreenChannel();
    const CData& B = image.GetBlueChannel();
    if (factor.bTransparency && !factor.bUseAlphaImage) {
        // Entry 0 of a fixed palette takes the place of the configured key. Texels are compared at
        // full precision, before any reduction to five bits.
        tORBRGB key = factor.transparentColor;
        if (factor.pFixedPalette != nullptr)
            factor.pFixedPalette->GetValue(&key.red, &key.green, &key.blue, 0);
        for (unsigned int i = 0; i < texels; ++i) {
            alpha[i] = (R[i] == key.red && G[i] == key.green && B[i] == key.blue) ? 0 : 255;
        }
    }
    std::vector<unsigned int> collected;
    for (unsigned int i = 0; i < texels; ++i) {
        // Without transparency every texel is collected, whatever its alpha.
        if (!factor.bTransparency || alpha[i] >= 128) collected.push_back(i);
    }
    CColorPalette working;
    working.Create(static_cast<unsigned int>(collected.size()), 0, 0, 0);
    for (unsigned int k = 0; k < collected.size(); ++k) {
        const unsigned int i = collected[k];
        working.SetValue(Reduce5(R[i]), Reduce5(G[i]), Reduce5(B[i]), k);
    }
    int exclude = -1;
    CColorPalette& palette = result.palette;
    if (factor.pFixedPalette != nullptr) {
        // A fixed palette keeps its order and duplicates and loses only entries beyond the
        // capacity. exclude stays -1, so opaque texels may also map to entry 0.
        palette = *factor.pFixedPalette;
        if (palette.GetNumber() > capacity) palette.ChangeNumber(capacity);
    } else {
        const CColorPalette distinct = CutCommonColor(working);
        if (distinct.GetNumber() > capacity) {
            palette.Create(capacity, 0, 0, 0);
            // The cut runs on working, not on distinct, so frequent colours weigh more in the
            // medians. distinct only decides whether a cut is needed. The cut can pick the same
            // colour twice, hence the second removal.
            MedianCut(palette, working);
            palette = CutCommonColor(palette);
        } else {
            palette = distinct;
        }
        if (factor.bTransparency) {
            const unsigned int m = palette.GetNumber();
            CColorPalette shifted;
            // Entry 0 is reserved for the key. Two colours become three entries, but with a full
            // palette of four the size stays four and the last colour is dropped.
            shifted.Create(m < capacity ? m + 1 : m, 0, 0, 0);
            for (unsigned int i = 1; i < shifted.GetNumber(); ++i) {
                unsigned char r, g, b;
                palette.GetValue(&r, &g, &b, i - 1);
                shifted.SetValue(r, g, b, i);
            }
            const tORBRGB key = factor.transparentColor;
            shifted.SetValue(key.red, key.green, key.blue, 0);
            palette = shifted;
            // Opaque texels close to the key must not receive index 0, which stands for
            // transparent here.
            exclude = 0;
        }
    }
    result.indexes.resize(texels);
    for (unsigned int i = 0; i < texels; ++i) {
        const bool transparent = factor.bTransparency && alpha[i] < 128;
        result.indexes[i] =
            transparent
                ? 0
                : static_cast<unsigned char>(FindNearColor(palette, R[i], G[i], B[i], exclude));
    }
    return result;
}

}  // namespace reference
