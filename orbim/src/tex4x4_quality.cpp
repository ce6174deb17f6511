// The refining 4x4-texel encoder: the exact conversion, then blocks fitted
// and palettes merged within the exact conversion's palette size.  Reading,
// fitting and index choice go block by block on all cores; the merges go in
// order on the calling thread.
#include "tex4x4_quality.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

#include "color_mix.h"
#include "tex4x4_quality_fit.h"
#include "tex4x4_quality_merge.h"
#include "worker_threads.h"

namespace Orbim {
namespace {

using Tex4x4::BlockFits;
using Tex4x4::Color5;
using Tex4x4::kBlockColors;
using Tex4x4::kBlockTexels;
using Tex4x4::QualityBlock;
using Tex4x4::Rgb;

// Judges a second encoding of a texture against the one already in it and overwrites only on a
// lower total error. ConvertToTex4x4Refined fills the texture first, since Run takes transparency,
// seed colours, the error to beat and the palette budget from that result. Reading and fitting,
// then index choice, work on per-block arrays and leave the texture alone; Store alone writes it,
// once both error totals are known. Until then, giving up means simply returning.
constexpr unsigned kBlockSide = 4;
constexpr unsigned char kTransparentIndex = 3;
// Set in modes 2 and 3, where index 3 is a fourth colour; in modes 0 and 1 it marks a transparent
// texel.
constexpr unsigned char kOpaqueModeBit = 2;
constexpr size_t kBlocksPerTask = 256;

// A texel's place in the picture's planes.
struct BlockGrid {
    unsigned width, columns;
    // Blocks and the texels inside them both count row by row. With width 16 and 4 columns, block
    // 5, texel 6 gives x = 4 + 2 and y = 4 + 1, so 5 * 16 + 6 = 86.
    size_t Texel(uint32_t block, unsigned t) const
    {
        const size_t x = block % columns * kBlockSide + t % kBlockSide;
        const size_t y = block / columns * kBlockSide + t / kBlockSide;
        return y * width + x;
    }
};

// What the exact conversion made of a block: the colours it shows and its
// error, and its colours as a seed for the block's four-colour fit.
struct ExactBlock {
    // Holds the stored colours only while ReadBlock works; it ends up with the shown ones.
    Color5 seed[kBlockColors];
    uint64_t error = 0;
    bool seeded = false;
};

class RefinedConversion {
public:
    explicit RefinedConversion(CTexture& texture)
        : texture_(texture),
          grid_{texture.GetDirectColorImage().GetWidth(),
                texture.GetDirectColorImage().GetWidth() / kBlockSide},
          blockCount_(grid_.columns * (texture.GetDirectColorImage().GetHeight() / kBlockSide)),
          threads_(WorkerThreads())
    {
    }

    // After the exact conversion has filled the texture.
    void Run()
    {
        std::vector<QualityBlock> blocks(blockCount_);
        std::vector<ExactBlock> exact(blockCount_);
        std::vector<BlockFits> fits(blockCount_);
        // Each step writes only its own block's elements, so the steps need no lock. The fit must
        // follow ReadBlock, which supplies its texels and seed.
        ForEachBlock([&](uint32_t b) {
            exact[b] = ReadBlock(b, &blocks[b]);
            fits[b] = Tex4x4::FitBlock(blocks[b], exact[b].seeded ? exact[b].seed : nullptr);
        });
        // Read before Store, which recreates the palette at its new size.
        const size_t budget = texture_.GetColorPalette().GetNumber();
        const Tex4x4::SharedBlockPalettes shared =
            Tex4x4::ShareBlockPalettes(blocks, fits, budget, threads_);
        // Merging may still end above the budget; the texture then keeps the exact conversion
        // untouched.
        if (shared.palette.size() > budget) return;
        std::vector<uint8_t> indexes(size_t(blockCount_) * kBlockTexels);
        std::vector<uint64_t> error(blockCount_), exactError(blockCount_);
        ForEachBlock([&](uint32_t b) {
            error[b] = ChooseIndexes(blocks[b], shared, b, &indexes[size_t(b) * kBlockTexels]);
            exactError[b] = exact[b].error;
        });
        // On equal error the exact conversion stays.
        if (Sum(error) < Sum(exactError)) Store(blocks, shared, indexes);
    }

private:
    // Steps may run at the same time and in any order, so `step` may write only what belongs to
    // its block.
    void ForEachBlock(const std::function<void(uint32_t)>& step) const
    {
        RunChunks(blockCount_, kBlocksPerTask, threads_, [&](size_t begin, size_t end, unsigned) {
            for (size_t b = begin; b < end; ++b) step(uint32_t(b));
        });
    }

    // One block's error can reach 16 * 3 * 255 * 255 = 3121200, so 1377 such blocks would overflow
    // 32 bits.
    static uint64_t Sum(const std::vector<uint64_t>& values)
    {
        uint64_t total = 0;
        for (uint64_t v : values) total += v;
        return total;
    }

    // The block's texels, which of them are transparent (those the exact
    // conversion gave the transparent index), and the exact conversion's
    // colours and error for it.
    ExactBlock ReadBlock(uint32_t b, QualityBlock* block) const
    {
        const CDirectColorImage& image = texture_.GetDirectColorImage();
        const unsigned char* indexPlane =
            texture_.GetColorIndexImage().GetColorIndexData().GetpData();
        const unsigned mode = texture_.GetColorPaletteAttribute()[b];
        uint8_t exactIndex[kBlockTexels];
        for (unsigned t = 0; t < kBlockTexels; ++t) {
            const size_t n = grid_.Texel(b, t);
            block->SetColor(
                t, {image.GetRedChannel()[unsigned(n)], image.GetGreenChannel()[unsigned(n)],
                    image.GetBlueChannel()[unsigned(n)]});
            exactIndex[t] = indexPlane[n];
            // Index 3 alone does not mean transparent: the mode has to be checked as well.
            if (mode & kOpaqueModeBit || exactIndex[t] != kTransparentIndex)
                block->opaque = uint16_t(block->opaque | 1u << t);
        }
        ExactBlock exact;
        // A fully transparent block has no colours to compare, so it returns with error 0 and no
        // seed.
        if (block->opaque == 0 || !ReadExactColors(b, mode, exact.seed)) return exact;
        const Tex4x4::ShownColors shown = Tex4x4::ShowBlockColors(mode, exact.seed);
        for (unsigned t = 0; t < kBlockTexels; ++t) {
            if (!(block->opaque >> t & 1)) continue;
            // The index stays below shown.count: modes 0 and 1 show three colours, and an opaque
            // texel there never has index 3.
            const Rgb c = block->Color(t), s = shown.color[exactIndex[t]];
            exact.error += uint32_t((c.r - s.r) * (c.r - s.r) + (c.g - s.g) * (c.g - s.g) +
                                    (c.b - s.b) * (c.b - s.b));
        }
        // Replaces the stored colours with the shown ones, because the four-colour fit stores each
        // colour freely. A mode 3 block thus turns its two stored colours into four seeds.
        for (unsigned i = 0; i < shown.count; ++i) exact.seed[i] = Tex4x4::FiveOf(shown.color[i]);
        exact.seeded = true;
        return exact;
    }

    bool ReadExactColors(uint32_t b, unsigned mode, Color5* stored) const
    {
        const CColorPalette& palette = texture_.GetColorPalette();
        unsigned address = 0;
        texture_.GetColorPaletteAddress().GetValue(&address, b);
        // Addresses count pairs of palette entries. Address 10 with two stored colours needs
        // entries 20 and 21, so a palette of 21 entries fails here and the block goes unseeded.
        if (2 * address + kStoredBlockColours[mode] > palette.GetNumber()) return false;
        for (unsigned i = 0; i < kStoredBlockColours[mode]; ++i) {
            unsigned char r, g, bl;
            palette.GetValue(&r, &g, &bl, 2 * address + i);
            stored[i] = {uint8_t(r >> 3), uint8_t(g >> 3), uint8_t(bl >> 3)};
        }
        return true;
    }

    // Each opaque texel's nearest shown colour of the block's palette, the
    // transparent ones index 3; returns the block's error.
    uint64_t ChooseIndexes(const QualityBlock& block, const Tex4x4::SharedBlockPalettes& shared,
                           uint32_t b, uint8_t* indexes) const
    {
        // Opaque texels are overwritten below; the rest keep this index.
        std::fill_n(indexes, kBlockTexels, kTransparentIndex);
        if (block.opaque == 0) return 0;
        const Color5* stored = &shared.palette[2 * size_t(shared.address[b])];
        uint8_t nearest[kBlockTexels];
        const uint32_t error =
            Tex4x4::BlockError(block, Tex4x4::ShowBlockColors(shared.mode[b], stored), nearest);
        // BlockError gives every texel a nearest colour, even transparent ones, though it leaves
        // those out of the error; their choice is dropped here.
        for (unsigned t = 0; t < kBlockTexels; ++t)
            if (block.opaque >> t & 1) indexes[t] = nearest[t];
        return error;
    }

    // Destroys the exact conversion's result, so it must come after everything that reads it.
    void Store(const std::vector<QualityBlock>& blocks, const Tex4x4::SharedBlockPalettes& shared,
               const std::vector<uint8_t>& indexes)
    {
        CColorPalette& palette = texture_.GetColorPalette();
        palette.Create(unsigned(shared.palette.size()), 0, 0, 0);
        for (unsigned i = 0; i < shared.palette.size(); ++i) {
            // Widens the five-bit colour to the channel values that the errors were measured with.
            const Rgb c = Tex4x4::Shown(shared.palette[i]);
            palette.SetValue(c.r, c.g, c.b, i);
        }
        unsigned char* indexPlane = texture_.GetColorIndexImage().GetColorIndexData().GetpData();
        for (uint32_t b = 0; b < blocks.size(); ++b) {
            texture_.GetColorPaletteAttribute()[b] = shared.mode[b];
            texture_.GetColorPaletteAddress().SetValue(shared.address[b], b);
            for (unsigned t = 0; t < kBlockTexels; ++t)
                indexPlane[grid_.Texel(b, t)] = indexes[size_t(b) * kBlockTexels + t];
        }
    }

    CTexture& texture_;
    // Must stay declared before blockCount_, whose initialiser reads grid_.columns.
    const BlockGrid grid_;
    const uint32_t blockCount_;
    const unsigned threads_;
};

}  // namespace

bool ConvertToTex4x4Refined(CTexture* texture, const CDefaultColorProcessor::tConvertFactor& factor,
                            unsigned threads)
{
    const KeptThreads kept(threads);  // for the conversion's many parallel steps
    CDefaultColorProcessor exact;
    exact.SetConvertFactor(&factor);
    exact.SetThreadCount(threads);
    // Refinement needs the finished indexes, modes, addresses and palette, so a failure ends here.
    if (!exact.ConvertToTex4x4(texture)) return false;
    RefinedConversion(*texture).Run();
    return true;
}

}  // namespace Orbim
