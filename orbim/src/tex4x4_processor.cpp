// The 4x4-texel compression of the default colour processor.  Block by block,
// row by row: read the 16 texels and their transparency, pick the block's
// colours, store its palette mode, place its colours in the shared palette (or
// reuse a matching run placed before), and give every texel the index of the
// nearest block colour as the hardware will show it.  When the shared palette
// ends up with more entries than block addresses can reach, runs are merged
// in passes of growing tolerance.
//
// The block steps themselves work on plain colour arrays (tex4x4_pickers,
// tex4x4_search, tex4x4_share.h); the operations here move colours between
// them and the library's containers.  Pickers and searches are defined for
// one block's colours, so lists longer than 16 are refused.
#include <algorithm>
#include <optional>
#include <vector>

#include "container_checks.h"
#include "orbim/color_processor.h"
#include "tex4x4_pickers.h"
#include "tex4x4_share.h"
#include "worker_threads.h"

namespace Orbim {
namespace {

using Tex4x4::BlockPalette;
using Tex4x4::BlockTexels;
using Tex4x4::kBlockTexels;
using Tex4x4::Rgb;

// The index given to transparent texels. PlaceFewColors and PickHiLow return at most three colours
// for a non-linear block with transparency, which leaves entry 3 free for it.
constexpr unsigned char kTransparentIndex = 3;
constexpr unsigned kBlockSide = 4;

Rgb ToRgb(tORBRGB c) { return {c.red, c.green, c.blue}; }

// The result points into the palette's own channel data and copies nothing. Store and the
// conversion write through it even though the palette is passed as const, so it must be taken
// again once the palette has been created anew.
Tex4x4::Channels ChannelsOf(const CColorPalette& p)
{
    return {p.GetRedChannel().GetpData(), p.GetGreenChannel().GetpData(),
            p.GetBlueChannel().GetpData()};
}

// The palette is created before `colors` is read, so `colors` must not point into `out` itself.
// Callers that rewrite a palette in place copy its colours to a local array first.
void StorePalette(const Rgb* colors, unsigned count, CColorPalette* out)
{
    out->Create(count, 0, 0, 0);
    for (unsigned i = 0; i < count; ++i) out->SetValue(colors[i].r, colors[i].g, colors[i].b, i);
}

void StorePalette(const BlockPalette& palette, CColorPalette* out)
{
    StorePalette(palette.color, palette.count, out);
}

// A colour list of at most one block's worth of colours.
std::optional<std::vector<Rgb>> ReadColorList(const CColorPalette& colours)
{
    // PickHiLow sorts in an array of kBlockTexels colours, so a longer list would run past its
    // end.
    if (colours.GetNumber() > kBlockTexels) return std::nullopt;
    std::vector<Rgb> list(colours.GetNumber());
    for (unsigned i = 0; i < list.size(); ++i) list[i] = ChannelsOf(colours).Get(i);
    return list;
}

// x and y are the texel position of the block's top left corner, not a block number. Nothing is
// checked here: the caller must make sure that the 4x4 area lies inside the image. In an image 8
// wide, the block at 4, 4 reads its texel 6 (row 1, column 2) from 5 * 8 + 4 + 2 = 46.
void ReadBlockColors(const CDirectColorImage& image, unsigned x, unsigned y, BlockTexels* block)
{
    const Tex4x4::Channels c{image.GetRedChannel().GetpData(), image.GetGreenChannel().GetpData(),
                             image.GetBlueChannel().GetpData()};
    for (unsigned row = 0; row < kBlockSide; ++row)
        for (unsigned column = 0; column < kBlockSide; ++column)
            block->color[kBlockSide * row + column] =
                c.Get((y + row) * image.GetWidth() + x + column);
}

// Uses the alpha image's own width for the row step, with the same demand on x and y as
// ReadBlockColors.
void ReadBlockAlpha(const CAlphaImage& alpha, unsigned x, unsigned y, uint8_t* values)
{
    const unsigned char* plane = alpha.GetAlphaChannel().GetpData();
    for (unsigned row = 0; row < kBlockSide; ++row)
        for (unsigned column = 0; column < kBlockSide; ++column)
            values[kBlockSide * row + column] = plane[(y + row) * alpha.GetWidth() + x + column];
}

// Bit 0: two stored colours and derived ones; bit 1: no transparent texel.
unsigned char BlockMode(unsigned colors, bool transparent)
{
    // Four opaque colours give 2, two opaque colours 3, three colours with transparency 0, and two
    // with transparency 1. `colors` must be the count the picker returned: after ExpandLinear a
    // two-colour block would no longer be recognised. A block with no opaque texel has no colours
    // and gets 1.
    return static_cast<unsigned char>((colors < 3 ? 1 : 0) + (transparent ? 0 : 2));
}

// Turns the step counts of the settings into the tolerances the run index compares with.
// ReduceRuns does this conversion itself in each pass and must be given the plain step counts.
Tex4x4::Tolerance ToleranceOf(tORBRGB steps)
{
    return {Tex4x4::ToleranceOfSteps(steps.red), Tex4x4::ToleranceOfSteps(steps.green),
            Tex4x4::ToleranceOfSteps(steps.blue)};
}

// The shared palette with its block addresses and modes as plain arrays, for
// the run merging, and back.
struct SharedRuns {
    Tex4x4::MergedPalette palette;
    std::vector<uint32_t> addresses;
    const uint8_t* modes;
    unsigned blocks;

    // The palette and addresses are copied, but `modes` points into `attribute`, which must
    // outlive this object. Each byte of `attribute` counts as one block, so `address` must hold at
    // least as many values.
    SharedRuns(const CColorPalette& p, const CByteData& address, const CData& attribute)
        : modes(attribute.GetpData()), blocks(attribute.GetByteSize())
    {
        const Tex4x4::Channels c = ChannelsOf(p);
        palette.count = p.GetNumber();
        palette.r.assign(c.r, c.r + palette.count);
        palette.g.assign(c.g, c.g + palette.count);
        palette.b.assign(c.b, c.b + palette.count);
        addresses.resize(blocks);
        for (unsigned j = 0; j < blocks; ++j) address.GetValue(&addresses[j], j);
    }

    void Store(CColorPalette* p, CByteData* address) const
    {
        p->Create(palette.count, 0, 0, 0);
        // The channel pointers are taken only after Create, so that they belong to the palette
        // with the merged number of entries.
        const Tex4x4::Channels c = ChannelsOf(*p);
        std::copy_n(palette.r.data(), palette.count, c.r);
        std::copy_n(palette.g.data(), palette.count, c.g);
        std::copy_n(palette.b.data(), palette.count, c.b);
        for (unsigned j = 0; j < blocks; ++j) address->SetValue(addresses[j], j);
    }
};

// The conversion of one texture: the shared palette as it fills, and the
// index of its runs when blocks share them.
class Tex4x4Conversion {
public:
    Tex4x4Conversion(CDefaultColorProcessor& processor, CTexture& texture)
        : processor_(processor),
          factor_(processor.GetConvertFactor()),
          texture_(texture),
          shared_(ChannelsOf(texture.GetColorPalette()))
    {
        // A linear algorithm stores two colours for a block and derives the others, so its runs
        // are indexed with size 2. The other algorithms can place up to four, and also runs of one
        // or two where a block has few colours.
        const bool linear =
            factor_.algorithm == CDefaultColorProcessor::ALGORITHM_HILOW_LINEAR ||
            factor_.algorithm >= CDefaultColorProcessor::ALGORITHM_ROUNDROBIN_LINEAR;
        if (factor_.bSharePalette)
            index_.emplace(shared_, linear ? 2 : 4, ToleranceOf(factor_.shareTolerance));
    }

    bool Run()
    {
        if (!Prepared()) return false;
        const CDirectColorImage& image = texture_.GetDirectColorImage();
        const unsigned columns = image.GetWidth() / kBlockSide;
        const unsigned blocks = columns * (image.GetHeight() / kBlockSide);
        std::vector<PickedBlock> window(std::min(blocks, kWindowBlocks));
        for (unsigned first = 0, count; first < blocks; first += count) {
            count = WindowFrom(first, blocks);
            PickAhead(first, count, columns, window.data());
            for (unsigned i = 0; i < count; ++i)
                if (!FinishBlock(first + i, columns, &window[i])) return false;
        }
        texture_.GetColorPalette().ChangeNumber(placed_);
        if (placed_ <= Tex4x4::kMaxSharedColors) return true;
        SharedRuns runs(texture_.GetColorPalette(), texture_.GetColorPaletteAddress(),
                        texture_.GetColorPaletteAttribute());
        const int passes = Tex4x4::ReduceRuns(
            &runs.palette, runs.addresses.data(), runs.modes, runs.blocks,
            Tex4x4::Tolerance{factor_.shareTolerance.red, factor_.shareTolerance.green,
                              factor_.shareTolerance.blue});
        runs.Store(&texture_.GetColorPalette(), &texture_.GetColorPaletteAddress());
        return passes > 0;
    }

private:
    // Whether the texture holds the containers the conversion fills, as the
    // texture prepares them: a caller's own call with other sizes is refused
    // rather than allowed to write past them.
    bool Prepared() const
    {
        const CDirectColorImage& image = texture_.GetDirectColorImage();
        const CColorIndexImage& indexes = texture_.GetColorIndexImage();
        const CAlphaImage& alpha = texture_.GetAlphaImage();
        // An image of 8x8 has 4 blocks and needs 16 palette entries. Four per block is always
        // enough, since the filler only rounds one colour up to two entries or three up to four.
        const unsigned blocks = (image.GetWidth() / kBlockSide) * (image.GetHeight() / kBlockSide);
        // The alpha image is checked only when MarkTransparency is going to read it; otherwise it
        // may be missing or of another size.
        const bool alphaNeeded = factor_.bTransparency && factor_.bUseAlphaImage;
        return Checks::Intact(image) && Checks::Intact(indexes) &&
               Checks::SameSize(indexes, image) && Checks::Intact(texture_.GetColorPalette()) &&
               texture_.GetColorPalette().GetNumber() >= Tex4x4::kBlockColors * blocks &&
               texture_.GetColorPaletteAttribute().GetByteSize() >= blocks &&
               texture_.GetColorPaletteAddress().GetNumber() >= blocks &&
               (!alphaNeeded || (Checks::Intact(alpha) && Checks::SameSize(alpha, image)));
    }

    // A block read and its colours picked, ahead of the steps that go block
    // by block in order: placing colours depends on the blocks placed before,
    // and the nearest-colour search is the processor's own, which may not
    // expect calls from several threads.
    // With tolerance, the block's run is also searched ahead in the index.
    struct PickedBlock {
        BlockTexels texels;
        BlockPalette colors;
        bool transparent;
        uint32_t ahead;
    };
    // Blocks picked at a time, and the fewest worth a thread of their own.
    static constexpr unsigned kWindowBlocks = 16384, kBlocksPerTask = 256;
    // Positions a block's colours can add to the index: up to four entries.
    static constexpr unsigned kMaxPositionsPerBlock = 2;

    bool SearchesAhead() const { return index_ && index_->SearchesAhead(); }

    // How many blocks from `first` to pick at once.  A block's run searched
    // ahead is valid while the blocks before it in the window place no more
    // positions than the index has room for.
    unsigned WindowFrom(unsigned first, unsigned blocks) const
    {
        unsigned count = std::min(kWindowBlocks, blocks - first);
        if (SearchesAhead())
            count =
                unsigned(std::min<size_t>(count, index_->AheadRoom() / kMaxPositionsPerBlock + 1));
        return count;
    }

    // Reads and picks blocks [first, first + count) on all cores: each block
    // on its own, so the colours and runs found are the same on any number
    // of threads.
    void PickAhead(unsigned first, unsigned count, unsigned columns, PickedBlock* picked)
    {
        const unsigned threads = WorkerThreads();
        if (stacks_.size() < threads) stacks_.resize(threads);
        RunChunks(count, kBlocksPerTask, threads, [&](size_t begin, size_t end, unsigned worker) {
            for (unsigned i = unsigned(begin); i < end; ++i) {
                PickedBlock& block = picked[i];
                Pick(BlockX(first + i, columns), BlockY(first + i, columns), &block);
                if (SearchesAhead() && block.colors.count > 0)
                    block.ahead = index_->SearchAhead(block.colors.color, block.colors.count,
                                                      stacks_[worker]);
            }
        });
    }

    static unsigned BlockX(unsigned block, unsigned columns)
    {
        return block % columns * kBlockSide;
    }
    static unsigned BlockY(unsigned block, unsigned columns)
    {
        return block / columns * kBlockSide;
    }

    void Pick(unsigned x, unsigned y, PickedBlock* block) const
    {
        ReadBlockColors(texture_.GetDirectColorImage(), x, y, &block->texels);
        block->transparent = MarkTransparency(x, y, &block->texels);
        Rgb list[kBlockTexels];
        const unsigned count = Tex4x4::CollectColorList(block->texels, list);
        block->colors = Tex4x4::PickBlockColors(list, count, block->transparent, factor_.algorithm);
    }

    bool FinishBlock(unsigned block, unsigned columns, PickedBlock* picked)
    {
        BlockPalette& colors = picked->colors;
        texture_.GetColorPaletteAttribute()[block] = BlockMode(colors.count, picked->transparent);
        texture_.GetColorPaletteAddress().SetValue(Place(colors, picked->ahead), block);
        if (colors.count == 2)
            colors.count = Tex4x4::ExpandLinear(colors.color, picked->transparent);
        return StoreIndexes(picked->texels, colors, BlockX(block, columns), BlockY(block, columns));
    }

    bool MarkTransparency(unsigned x, unsigned y, BlockTexels* texels) const
    {
        // The alpha must be set even with transparency off, because CollectColorList and
        // StoreIndexes both decide by it which texels take part.
        std::fill_n(texels->alpha, kBlockTexels, Tex4x4::kOpaque);
        if (!factor_.bTransparency) return false;
        if (!factor_.bUseAlphaImage)
            return Tex4x4::MarkKeyColor(texels, ToRgb(factor_.transparentColor));
        uint8_t alpha[kBlockTexels];
        ReadBlockAlpha(texture_.GetAlphaImage(), x, y, alpha);
        // Alpha 127 becomes transparent and 128 opaque. The cut is fixed here, while
        // MakeBlockAlphaImageUseAlpha_Tex4x4 takes it from its caller.
        return Tex4x4::MarkAlphaBelow(texels, alpha, Tex4x4::kOpaqueFrom);
    }

    // The block's address; its colours are appended unless a matching run is
    // shared (`ahead`: its run searched ahead, with tolerance).  Runs start at
    // even entries, so an odd count gets a black filler.
    unsigned Place(const BlockPalette& colors, uint32_t ahead)
    {
        if (colors.count == 0) return 0;
        if (index_) {
            const int found = SearchesAhead()
                                  ? index_->FinishFind(colors.color, colors.count, ahead)
                                  : index_->Find(colors.color, colors.count);
            if (found >= 0) return unsigned(found) / 2;
        }
        const unsigned address = placed_ / 2;
        for (unsigned i = 0; i < colors.count; ++i) shared_.Set(placed_++, colors.color[i]);
        if (placed_ % 2) shared_.Set(placed_++, Rgb{});
        if (index_) index_->Grow(placed_);
        return address;
    }

    // Each opaque texel gets the nearest of the colours the block will show,
    // through the processor's own (possibly overridden) search.
    bool StoreIndexes(const BlockTexels& texels, const BlockPalette& colors, unsigned x, unsigned y)
    {
        // blockPalette_ is a member so that one palette object serves all blocks; its contents are
        // replaced for each.
        StorePalette(colors, &blockPalette_);
        CColorIndexImage& indexes = texture_.GetColorIndexImage();
        for (unsigned t = 0; t < kBlockTexels; ++t) {
            int index = kTransparentIndex;
            if (texels.alpha[t] >= Tex4x4::kOpaqueFrom) {
                // The texel's colour as read is used, not the five-bit one from the colour list,
                // so the search measures the distance from the source colour.
                const Rgb c = texels.color[t];
                index = processor_.FindNearColor(&blockPalette_, c.r, c.g, c.b, -1);
                // A negative index means the search found nothing. It is tested before the cast to
                // unsigned char, which would turn it into a seemingly valid index.
                if (index < 0) return false;
            }
            indexes.SetValue(static_cast<unsigned char>(index),
                             static_cast<unsigned short>(x + t % kBlockSide),
                             static_cast<unsigned short>(y + t / kBlockSide));
        }
        return true;
    }

    CDefaultColorProcessor& processor_;
    const CDefaultColorProcessor::tConvertFactor factor_;
    CTexture& texture_;
    const Tex4x4::Channels shared_;
    std::optional<Tex4x4::RunIndex> index_;
    unsigned placed_ = 0;
    CColorPalette blockPalette_;
    std::vector<std::vector<uint64_t>> stacks_;  // by worker, for the searches ahead
};

}  // namespace

bool CDefaultColorProcessor::ConvertToTex4x4(CTexture* texture)
{
    const KeptThreads threads(m_threads);  // for the conversion's many parallel steps
    return Tex4x4Conversion(*this, *texture).Run();
}

// x and y are texel positions, and the 4x4 area from there must lie inside `image`. The texels are
// read into a local copy before `block` is created.
bool CDefaultColorProcessor::MakeBlockDirectColorImage_Tex4x4(CDirectColorImage* block,
                                                              const CDirectColorImage* image,
                                                              unsigned short x, unsigned short y)
{
    BlockTexels texels;
    ReadBlockColors(*image, x, y, &texels);
    block->Create(kBlockSide, kBlockSide, 0, 0, 0);
    for (unsigned t = 0; t < kBlockTexels; ++t)
        block->SetValue(texels.color[t].r, texels.color[t].g, texels.color[t].b,
                        static_cast<unsigned short>(t % kBlockSide),
                        static_cast<unsigned short>(t / kBlockSide));
    return true;
}

// Writes the two values the Mark functions leave, 0 and 255, so the resulting image no longer
// holds the source's intermediate alpha.
static void StoreBlockAlpha(const BlockTexels& texels, CAlphaImage* blockAlpha)
{
    blockAlpha->Create(kBlockSide, kBlockSide, Tex4x4::kOpaque);
    for (unsigned t = 0; t < kBlockTexels; ++t)
        blockAlpha->SetValue(texels.alpha[t], static_cast<unsigned short>(t % kBlockSide),
                             static_cast<unsigned short>(t / kBlockSide));
}

// `block` is a single block's image, read from its corner. The result tells whether some texel has
// the key colour, which is what Get4Color_Tex4x4 expects as its `transparent` argument.
bool CDefaultColorProcessor::MakeBlockAlphaImageUseTransparentColor_Tex4x4(
    CAlphaImage* blockAlpha, const CDirectColorImage* block, tORBRGB key)
{
    BlockTexels texels;
    ReadBlockColors(*block, 0, 0, &texels);
    const bool transparent = Tex4x4::MarkKeyColor(&texels, ToRgb(key));
    StoreBlockAlpha(texels, blockAlpha);
    return transparent;
}

bool CDefaultColorProcessor::MakeBlockAlphaImageUseAlpha_Tex4x4(CAlphaImage* blockAlpha,
                                                                const CAlphaImage* alpha,
                                                                unsigned short x, unsigned short y,
                                                                unsigned char threshold)
{
    // The colours stay unset here. That is allowed because MarkAlphaBelow and StoreBlockAlpha
    // touch only the alpha values.
    BlockTexels texels;
    uint8_t values[kBlockTexels];
    ReadBlockAlpha(*alpha, x, y, values);
    const bool transparent = Tex4x4::MarkAlphaBelow(&texels, values, threshold);
    StoreBlockAlpha(texels, blockAlpha);
    return transparent;
}

// `transparent` is taken from the caller and not derived from blockAlpha, so the two must agree
// for the number of colours to fit the block. A linear algorithm leaves only the stored colours in
// `out`; ConvertLinearColorPalette_Tex4x4 adds the derived ones.
bool CDefaultColorProcessor::Get4Color_Tex4x4(CColorPalette* out, bool transparent,
                                              const CDirectColorImage* block,
                                              const CAlphaImage* blockAlpha, tAlgorithm algorithm)
{
    BlockTexels texels;
    ReadBlockColors(*block, 0, 0, &texels);
    // The alpha is used as it comes, without marking, since CollectColorList takes any value from
    // 128 up as opaque.
    ReadBlockAlpha(*blockAlpha, 0, 0, texels.alpha);
    Rgb list[kBlockTexels];
    const unsigned count = Tex4x4::CollectColorList(texels, list);
    StorePalette(Tex4x4::PickBlockColors(list, count, transparent, algorithm), out);
    return true;
}

bool CDefaultColorProcessor::SetPalette_Tex4x4(CColorPalette* out, const CColorPalette* colours,
                                               bool transparent)
{
    // With more than four colours `out` is left as it was and the result is still true, so a
    // caller can't tell this case by the return value. The limit also ensures that ReadColorList
    // below returns a list.
    if (colours->GetNumber() > Tex4x4::kBlockColors) return true;
    const std::vector<Rgb> distinct = *ReadColorList(*colours);
    StorePalette(Tex4x4::PlaceFewColors(distinct.data(), unsigned(distinct.size()), transparent),
                 out);
    return true;
}

// Runs a picker on a caller's colour list; false for more than one block's
// worth of colours.
static bool PickInto(CColorPalette* out, const CColorPalette& colours, bool transparent,
                     bool linear, BlockPalette (*pick)(const Rgb*, unsigned, bool, bool))
{
    // The colours are passed on as given, neither cut to five bits nor tested for having fewer
    // than three distinct ones, as PickBlockColors would do. Since they are copied first, `out`
    // may be the same palette as `colours`.
    const std::optional<std::vector<Rgb>> list = ReadColorList(colours);
    if (!list) return false;
    StorePalette(pick(list->data(), unsigned(list->size()), transparent, linear), out);
    return true;
}

// An empty list is accepted and gives an empty palette, through the early return in PickHiLow.
bool CDefaultColorProcessor::Get4ColorHiLow_Tex4x4(CColorPalette* out, const CColorPalette* colours,
                                                   bool transparent, bool linear)
{
    return PickInto(out, *colours, transparent, linear, Tex4x4::PickHiLow);
}

bool CDefaultColorProcessor::Get4ColorRoundRobin_Tex4x4(CColorPalette* out,
                                                        const CColorPalette* colours,
                                                        bool transparent, bool linear)
{
    return PickInto(out, *colours, transparent, linear, Tex4x4::PickRoundRobin);
}

bool CDefaultColorProcessor::ConvertLinearColorPalette_Tex4x4(CColorPalette* palette,
                                                              bool transparent)
{
    if (palette->GetNumber() < 2) return false;
    // Both colours are copied out before StorePalette creates the same palette anew. ExpandLinear
    // fills in the rest of `colors` and returns the new count before StorePalette starts. Entries
    // after the first two are not kept.
    Rgb colors[Tex4x4::kBlockColors] = {ChannelsOf(*palette).Get(0), ChannelsOf(*palette).Get(1)};
    StorePalette(colors, Tex4x4::ExpandLinear(colors, transparent), palette);
    return true;
}

// The tolerances go to the scan unchanged, unlike the step counts in the settings, which pass
// through ToleranceOfSteps. `count` limits the scan to the filled part of the palette and is
// itself held to the palette's size.
int CDefaultColorProcessor::FindNearPalette(const CColorPalette* block,
                                            const CColorPalette* palette, unsigned int count,
                                            unsigned char toleranceRed,
                                            unsigned char toleranceGreen,
                                            unsigned char toleranceBlue)
{
    std::vector<Rgb> run(block->GetNumber());
    for (unsigned j = 0; j < run.size(); ++j) run[j] = ChannelsOf(*block).Get(j);
    return Tex4x4::FindRunByScan(run.data(), unsigned(run.size()), ChannelsOf(*palette),
                                 std::min(count, palette->GetNumber()),
                                 {toleranceRed, toleranceGreen, toleranceBlue});
}

// Does one merge with the given tolerance, without the repeated passes of Run. The result is true
// however many entries remain, so the caller has to look at the palette's count.
bool CDefaultColorProcessor::CompressColorNumber_Tex4x4(CColorPalette* palette, CByteData* address,
                                                        const CData* attribute,
                                                        unsigned char toleranceRed,
                                                        unsigned char toleranceGreen,
                                                        unsigned char toleranceBlue)
{
    SharedRuns runs(*palette, *address, *attribute);
    // The merge reads the old colours from the palette itself while it builds the new ones in
    // `runs`. Store must therefore come after it, as it creates the palette anew and so ends the
    // use of these pointers.
    const Tex4x4::Channels from = ChannelsOf(*palette);
    runs.palette = Tex4x4::MergeRuns(from, runs.addresses.data(), runs.modes, runs.blocks,
                                     {toleranceRed, toleranceGreen, toleranceBlue});
    runs.Store(palette, address);
    return true;
}

}  // namespace Orbim
