// The block palette pickers that need no search: keeping a block's few
// distinct colours, and picking colours by their rank in luminance order.
// Both order their result brightest, darkest, then the others, which is the
// order the handheld's two-colour modes expect of entries 0 and 1.
#include "tex4x4_pickers.h"

namespace Orbim::Tex4x4 {

// Comparing with kOpaque instead of kOpaqueFrom is enough because both callers have just set each
// alpha to 0 or 255.
static bool AnyTransparent(const BlockTexels& block)
{
    for (uint8_t a : block.alpha)
        if (a != kOpaque) return true;
    return false;
}

// The key is compared with the colours as read, before CollectColorList cuts them to five bits, so
// a texel that only matches the key after the cut stays opaque.
bool MarkKeyColor(BlockTexels* block, Rgb key)
{
    for (unsigned t = 0; t < kBlockTexels; ++t)
        block->alpha[t] = block->color[t] == key ? kTransparent : kOpaque;
    return AnyTransparent(*block);
}

// A value equal to the threshold stays opaque, and a threshold of 0 makes no texel transparent.
bool MarkAlphaBelow(BlockTexels* block, const uint8_t* alpha, uint8_t threshold)
{
    for (unsigned t = 0; t < kBlockTexels; ++t)
        block->alpha[t] = alpha[t] < threshold ? kTransparent : kOpaque;
    return AnyTransparent(*block);
}

// `list` needs room for kBlockTexels entries. The result is 0 when the whole block is transparent,
// which the pickers must accept.
unsigned CollectColorList(const BlockTexels& block, Rgb* list)
{
    unsigned count = 0;
    for (unsigned t = 0; t < kBlockTexels; ++t)
        if (block.alpha[t] >= kOpaqueFrom) list[count++] = ToFiveBits(block.color[t]);
    return count;
}

DistinctColors FindDistinctColors(const Rgb* list, unsigned count)
{
    DistinctColors d;
    for (unsigned i = 0; i < count; ++i) {
        unsigned id = 0;
        while (id < d.count && !(d.color[id] == list[i])) ++id;
        if (id == d.count) {
            d.color[d.count] = list[i];
            // The weight starts at 0 here because the arrays are not initialised; the increment
            // below then counts the first entry too. The list A, B, A gives weights 2, 1 and `of`
            // 0, 1, 0.
            d.weight[d.count++] = 0;
        }
        ++d.weight[id];
        d.of[i] = uint8_t(id);
    }
    return d;
}

BlockPalette PlaceFewColors(const Rgb* distinct, unsigned count, bool transparent)
{
    // Positions in the sorted list of entries 0, 1, 2, 3, by number of colours.
    static constexpr unsigned kOrder[kBlockColors + 1][kBlockColors] = {
        {}, {0}, {0, 1}, {0, 2, 1}, {0, 3, 1, 2}};
    Rgb sorted[kBlockColors];
    for (unsigned i = 0; i < count; ++i) sorted[i] = distinct[i];
    SortByLuminance(sorted, count);
    BlockPalette out;
    out.count = (count == 4 && transparent) ? 3 : count;
    // Four colours sorted s0 to s3 come out as s0, s3, s1, s2. With transparency the count is 3,
    // so s2, the second darkest, is dropped and the darkest is kept.
    for (unsigned i = 0; i < out.count; ++i) out.color[i] = sorted[kOrder[count][i]];
    return out;
}

BlockPalette PickHiLow(const Rgb* list, unsigned count, bool transparent, bool linear)
{
    // An empty list must leave here, as count - 1 would wrap around.
    if (count == 0) return {};
    Rgb sorted[kBlockTexels];
    for (unsigned i = 0; i < count; ++i) sorted[i] = list[i];
    SortByLuminance(sorted, count);
    const unsigned last = count - 1;
    BlockPalette out;
    out.color[0] = sorted[0];
    out.color[1] = sorted[last];
    if (linear) {
        out.count = 2;
    } else if (transparent) {
        out.color[2] = sorted[last / 2];
        out.count = 3;
    } else {
        out.color[2] = sorted[last / 3];
        // For a full list of 16, last is 15 and the inner ranks are 5 and 10. Duplicates keep
        // their ranks, so a frequent colour can fill several entries.
        out.color[3] = sorted[2 * last / 3];
        out.count = 4;
    }
    return out;
}

BlockPalette PickBlockColors(const Rgb* list, unsigned count, bool transparent, unsigned algorithm)
{
    const DistinctColors distinct = FindDistinctColors(list, count);
    // This comes before the choice of algorithm, so a block of one or two colours keeps them
    // exactly under each algorithm.
    if (distinct.count < 3) return PlaceFewColors(distinct.color, distinct.count, transparent);
    const bool linear = algorithm != 0 && algorithm != 2;
    if (algorithm < 2) return PickHiLow(list, count, transparent, linear);
    return PickRoundRobin(list, count, transparent, linear);
}

}  // namespace Orbim::Tex4x4
