// The refining 4x4-texel encoder: block fits that are exact where the format
// can hold the block, the neighbour search against a scan, the merges'
// palette size, and whole conversions against the exact one (never larger,
// never worse as the hardware shows them, the same on any number of threads).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "orbim/orbim.h"
#include "tex4x4_quality_fit.h"
#include "tex4x4_quality_merge.h"
#include "tex4x4_quality_neighbours.h"

using namespace Orbim;
using namespace Orbim::Tex4x4;

namespace {

// One bit per texel, bit t for texel t; a set bit marks it opaque.
constexpr uint16_t kAllOpaque = 0xFFFF;

// A colour the palette can store exactly.
Rgb OnGrid(uint8_t r, uint8_t g, uint8_t b) { return Shown(Color5{r, g, b}); }

// Deals the colours out in turn over the sixteen texels. With three colours, texels 0, 3, 6, 9, 12
// and 15 take the first, which gives it six texels and the other two five each.
QualityBlock BlockOf(const std::vector<Rgb>& colors, uint16_t opaque = kAllOpaque)
{
    QualityBlock block;
    for (unsigned t = 0; t < kBlockTexels; ++t) block.SetColor(t, colors[t % colors.size()]);
    block.opaque = opaque;
    return block;
}

// The colours a two-colour mode shows for two stored ones.
std::vector<Rgb> Mixes(unsigned mode, Color5 a, Color5 b)
{
    // Only the first two stored colours are given; the other places stay zero. The result has as
    // many colours as the mode shows: four for mode 3, three for mode 1.
    const Color5 stored[kBlockColors] = {a, b};
    const ShownColors shown = ShowBlockColors(mode, stored);
    return {shown.color, shown.color + shown.count};
}

// The colours the encoder measures with are those the decoder shows for the
// same stored colours, in every mode.
TEST(Tex4x4Quality, ShownColorsAreWhatTheDecoderShows)
{
    std::mt19937 rng(1);
    for (unsigned round = 0; round < 200; ++round) {
        // The 200 rounds go through the four modes in turn, 50 rounds for each.
        const unsigned mode = round % 4;
        Color5 stored[kBlockColors];
        std::vector<uint8_t> palette;
        for (Color5& c : stored) {
            c = {uint8_t(rng() % 32), uint8_t(rng() % 32), uint8_t(rng() % 32)};
            // Packs a colour into 15 bits with red lowest, then stores the low byte first. Red 31,
            // green 0 and blue 1 give 31 | 1024 = 0x041F, stored as 0x1F, 0x04.
            const unsigned word = c.r | c.g << 5 | c.b << 10;
            palette.insert(palette.end(), {uint8_t(word), uint8_t(word >> 8)});
        }
        // 0xE4 is 11 10 01 00 in binary and the lowest pair belongs to the first texel, so a row
        // reads 0, 1, 2, 3. One byte holds one row.
        std::vector<uint8_t> texel(4, 0xE4);  // texel t takes index t % 4
        // The block's 16-bit entry, low byte first: the mode is in the top two bits, and the
        // address below it is 0, the start of the palette.
        std::vector<uint8_t> index{0, uint8_t(mode << 6)};
        // The sizes are in bytes: four rows of indexes, four colours of two bytes, and one block
        // entry.
        const CXtf::tMemory memory{texel.data(), 4, palette.data(), 8, index.data(), 2};
        const CXtfDecoder::tFormat format{CTexture::TYPE_TEX4X4, 4, 4, false};
        CTexture decoded;
        ASSERT_TRUE(CXtfDecoder().Read(&decoded, &memory, &format));
        const ShownColors shown = ShowBlockColors(mode, stored);
        for (unsigned t = 0; t < kBlockTexels; ++t) {
            // Modes 0 and 1 show three colours and keep index 3 for transparent texels, which have
            // no colour to compare.
            if (t % 4 >= shown.count) continue;
            unsigned char r, g, b;
            decoded.GetDirectColorImage().GetValue(&r, &g, &b, uint16_t(t % 4), uint16_t(t / 4));
            EXPECT_EQ((Rgb{r, g, b}), shown.color[t % 4]) << mode;
        }
    }
}

TEST(Tex4x4Quality, BlocksTheFormatCanHoldComeBackExact)
{
    const Rgb a = OnGrid(31, 2, 7), b = OnGrid(0, 20, 31), c = OnGrid(12, 12, 12),
              d = OnGrid(25, 30, 1);
    const uint16_t someTransparent = 0x7FFE;  // first and last texel transparent
    // Each case names the modes both fits must end in: 3 and 2 for opaque blocks, 1 and 0 once a
    // texel is transparent. The blocks made by Mixes have more than two colours, yet two stored
    // ones are enough because the format mixes the rest.
    struct Case {
        const char* name;
        std::vector<Rgb> colors;
        uint16_t opaque;
        bool twoExact;  // else only the four-colour fit is
        uint8_t twoMode, fourMode;
    } cases[] = {
        {"one colour", {a}, kAllOpaque, true, 3, 2},
        {"two colours", {a, b}, kAllOpaque, true, 3, 2},
        {"three colours", {a, b, c}, kAllOpaque, false, 3, 2},
        {"four colours", {a, b, c, d}, kAllOpaque, false, 3, 2},
        {"a pair and its mixes", Mixes(3, {31, 0, 9}, {2, 27, 20}), kAllOpaque, true, 3, 2},
        {"two colours, transparent texels", {a, b}, someTransparent, true, 1, 0},
        {"a pair and its average, transparent texels", Mixes(1, {30, 4, 0}, {0, 9, 31}),
         someTransparent, true, 1, 0},
        {"three colours, transparent texels", {a, b, c}, someTransparent, false, 1, 0},
    };
    for (const Case& k : cases) {
        const BlockFits fits = FitBlock(BlockOf(k.colors, k.opaque));
        EXPECT_EQ(fits.four.error, 0u) << k.name;
        // Compares in both directions: a two-colour fit that claims no error on three unrelated
        // colours is as wrong as one that misses a pair.
        EXPECT_EQ(fits.two.error == 0, k.twoExact) << k.name;
        EXPECT_EQ(fits.two.mode, k.twoMode) << k.name;
        EXPECT_EQ(fits.four.mode, k.fourMode) << k.name;
    }
}

// On random blocks: the four-colour fit never shows a block worse than the
// two-colour fit or than its seed, and the errors are those of the colours.
TEST(Tex4x4Quality, FitsNeverEndWorseThanTheirStarts)
{
    std::mt19937 rng(22);
    for (unsigned round = 0; round < 2000; ++round) {
        std::vector<Rgb> colors(kBlockTexels);
        const Rgb base{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        // The spread runs from 1, where all texels are equal, to 96, so the blocks range from flat
        // to strongly varied. Values past 255 are clamped: 250 + 40 becomes 255.
        const unsigned spread = 1 + rng() % 96;
        for (Rgb& c : colors)
            c = {uint8_t(std::clamp<int>(base.r + int(rng() % spread), 0, 255)),
                 uint8_t(std::clamp<int>(base.g + int(rng() % spread), 0, 255)),
                 uint8_t(std::clamp<int>(base.b + int(rng() % spread), 0, 255))};
        // Every third block gets a random mask. Setting bit 0 keeps at least one texel opaque, so
        // there is always something to fit.
        const uint16_t opaque = round % 3 == 0 ? uint16_t(rng() | 1) : kAllOpaque;
        const QualityBlock block = BlockOf(colors, opaque);
        Color5 seed[kBlockColors];
        // Random starting colours, unrelated to the block and mostly poor ones. The fit may ignore
        // them but must not end up worse than they are.
        for (Color5& s : seed) s = {uint8_t(rng() % 32), uint8_t(rng() % 32), uint8_t(rng() % 32)};
        const BlockFits fits = FitBlock(block, seed);
        EXPECT_LE(fits.four.error, fits.two.error);
        // The seed is measured in the mode the fit chose, so both sides show the same number of
        // colours and treat transparent texels alike.
        EXPECT_LE(fits.four.error, BlockError(block, ShowBlockColors(fits.four.mode, seed)));
        // Measures the returned colours afresh. An error kept from an earlier step of the fit,
        // before its last change of colours, would show up here.
        EXPECT_EQ(fits.two.error,
                  BlockError(block, ShowBlockColors(fits.two.mode, fits.two.stored)));
        EXPECT_EQ(fits.four.error,
                  BlockError(block, ShowBlockColors(fits.four.mode, fits.four.stored)));
    }
}

TEST(Tex4x4Quality, NeighbourTreeFindsWhatAScanFinds)
{
    std::mt19937 rng(7);
    std::vector<NeighbourTree::Point> points(3000);
    for (auto& p : points)
        for (auto& v : p) v = uint8_t(rng() % 40);  // close values, so that distances tie
    NeighbourTree tree(points);
    // Starts all false and the tree is told only of changes, so the comparison relies on a new
    // tree having no point alive.
    std::vector<bool> alive(points.size());
    for (unsigned round = 0; round < 300; ++round) {
        // Points are switched both on and off between searches, so the tree is tested on sets that
        // shrink as well as grow. The same point may be switched twice in one round.
        for (unsigned flip = 0; flip < 50; ++flip) {
            const uint32_t id = rng() % points.size();
            alive[id] = !alive[id];
            tree.SetAlive(id, alive[id]);
        }
        // The point searched from may itself be alive or not; in both cases it must not be among
        // its own neighbours.
        const uint32_t self = rng() % points.size();
        // At most 8, the size of the array the results go into.
        const unsigned k = 1 + rng() % 8;
        std::vector<std::pair<uint32_t, uint32_t>> scan;
        for (uint32_t id = 0; id < points.size(); ++id) {
            if (id == self || !alive[id]) continue;
            uint32_t d = 0;
            for (unsigned i = 0; i < NeighbourTree::kDims; ++i)
                d +=
                    uint32_t((points[id][i] - points[self][i]) * (points[id][i] - points[self][i]));
            scan.push_back({d, id});
        }
        // Pairs sort by distance first, so the first k hold the k smallest distances.
        std::sort(scan.begin(), scan.end());
        uint32_t found[8];
        const unsigned n = tree.Nearest(self, k, found);
        // With fewer than k other points alive, the tree returns just those.
        ASSERT_EQ(n, std::min<size_t>(k, scan.size()));
        for (unsigned i = 0; i < n; ++i) {
            const auto& f = points[found[i]];
            uint32_t d = 0;
            for (unsigned j = 0; j < NeighbourTree::kDims; ++j)
                d += uint32_t((f[j] - points[self][j]) * (f[j] - points[self][j]));
            // Compares distances rather than numbers of points: among equally distant ones the
            // tree may return others than the scan lists first.
            EXPECT_EQ(d, scan[i].first) << round;
            EXPECT_TRUE(alive[found[i]] && found[i] != self);
        }
    }
}

// Blocks of a smooth picture with noise, some with transparent texels and
// some wholly transparent, with their fits.
struct TestBlocks {
    // blocks[i] and fits[i] belong together; ShareBlockPalettes is given both lists.
    std::vector<QualityBlock> blocks;
    std::vector<BlockFits> fits;
    explicit TestBlocks(unsigned count, unsigned seed = 3)
    {
        std::mt19937 rng(seed);
        for (unsigned b = 0; b < count; ++b) {
            std::vector<Rgb> colors(kBlockTexels);
            for (unsigned t = 0; t < kBlockTexels; ++t)
                colors[t] = {uint8_t(b * 3 + t), uint8_t(200 - b % 50 + rng() % 24),
                             uint8_t(b % 7 * 30 + rng() % 8)};
            // Block numbers divisible by 11, block 0 included, are wholly transparent, and this is
            // tested first: block 55 is one of them although 5 divides it too. The other multiples
            // of 5 lose their last four texels, and the rest are opaque.
            const uint16_t opaque = b % 11 == 0 ? 0 : b % 5 == 0 ? 0x0FFF : kAllOpaque;
            blocks.push_back(BlockOf(colors, opaque));
            fits.push_back(FitBlock(blocks.back()));
        }
    }
};

TEST(Tex4x4Quality, MergesKeepThePaletteWithinItsBudget)
{
    const TestBlocks t(600);
    for (const size_t budget :
         {size_t(1) << 20, size_t(1200), size_t(300), size_t(40), size_t(4)}) {
        // The budgets go from far more than the 2400 entries that 600 blocks could fill down to 4,
        // room for a single run of four colours or two runs of two.
        const SharedBlockPalettes shared = ShareBlockPalettes(t.blocks, t.fits, budget, 1);
        EXPECT_LE(shared.palette.size(), budget);
        for (unsigned b = 0; b < t.blocks.size(); ++b) {
            const unsigned mode = shared.mode[b];
            // A wholly transparent block needs no colours. It gets mode 1, which has the
            // transparent index, and address 0, whatever the budget.
            if (t.blocks[b].opaque == 0) {
                EXPECT_EQ(mode, 1u);
                EXPECT_EQ(shared.address[b], 0u);
                continue;
            }
            // Merging may change which colours a block uses but not whether its mode has a
            // transparent index; otherwise transparent texels would turn opaque or the other way
            // round.
            EXPECT_EQ(mode < 2, t.blocks[b].transparent()) << b;
            // Odd modes read two entries and even modes four, starting at twice the address. With
            // a palette of 4, a mode 2 block must be at address 0, while a mode 3 block may also
            // be at address 1, as 2 * 1 + 2 = 4.
            EXPECT_LE(2 * shared.address[b] + (mode % 2 ? 2 : 4), shared.palette.size());
        }
    }
}

TEST(Tex4x4Quality, IdenticalBlocksShareOneRunAndThreadsChangeNothing)
{
    TestBlocks t(300);
    const SharedBlockPalettes one = ShareBlockPalettes(t.blocks, t.fits, 1 << 20, 1);
    // 1200 entries would mean a run of four for each of the 300 blocks.
    EXPECT_LT(one.palette.size(), 4 * t.blocks.size());
    for (unsigned threads : {2u, 7u}) {
        // A budget of 200 is far below what 300 blocks ask for, so the thread counts are compared
        // on a run that has to merge.
        const SharedBlockPalettes many = ShareBlockPalettes(t.blocks, t.fits, 200, threads);
        const SharedBlockPalettes single = ShareBlockPalettes(t.blocks, t.fits, 200, 1);
        EXPECT_TRUE(many.palette == single.palette && many.address == single.address &&
                    many.mode == single.mode);
    }
    t.blocks.assign(64, t.blocks[1]);
    t.fits.assign(64, t.fits[1]);
    const SharedBlockPalettes same = ShareBlockPalettes(t.blocks, t.fits, 1 << 20, 1);
    // Equal blocks leave one run. It has four entries only if the four-colour fit is strictly
    // better; on equal errors the shorter run is kept.
    EXPECT_EQ(same.palette.size(), t.fits[1].four.error < t.fits[1].two.error ? 4u : 2u);
}

// Whole conversions.
using Factor = CDefaultColorProcessor::tConvertFactor;

struct Conversion {
    CTexture texture;
    std::vector<uint8_t> texel, palette, index;
    uint64_t error = 0;  // squared error of the opaque texels as decoded
};

// A gradient with noise and a transparent disc, w x h.
void Paint(CTexture* texture, unsigned w, unsigned h)
{
    // The seed depends only on the size, so the exact and the refined conversion of one size start
    // from the same picture.
    std::mt19937 rng(w * h);
    texture->GetDirectColorImage().Create(w, h, 0, 0, 0);
    texture->GetAlphaImage().Create(w, h, 255);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            texture->GetDirectColorImage().SetValue(uint8_t(x * 255 / w + rng() % 12),
                                                    uint8_t(y * 200 / h + rng() % 12),
                                                    uint8_t((x ^ y) & 0x3F), x, y);
            // The disc is centred a third of the way in from the left and the top, with a radius
            // of a fifth of the width: for w = 64 the limit is 4096 / 25 = 163, about 12.8 texels.
            const int dx = int(x) - int(w / 3), dy = int(y) - int(h / 3);
            if (dx * dx + dy * dy < int(w * w / 25)) texture->GetAlphaImage().SetValue(0, x, y);
        }
    texture->SetType(CTexture::TYPE_DIRECT);
}

// Through the default processor (the exact conversion) or the quality
// processor at high quality.
Conversion Convert(const Factor& factor, unsigned w, unsigned h, bool refined)
{
    Conversion c;
    Paint(&c.texture, w, h);
    // Copied before the conversion, as the reference the error is measured against.
    CTexture original = c.texture;
    CDefaultColorProcessor exact;
    exact.SetConvertFactor(&factor);
    CQualityColorProcessor quality({QualitySettings::Quality::kHigh, 0.0f, factor});
    // The two processors have different types, so one pointer is cast to the common base and the
    // other follows it.
    c.texture.SetColorProcessor(refined ? static_cast<CColorProcessor*>(&quality) : &exact);
    EXPECT_TRUE(c.texture.Convert(CTexture::TYPE_TEX4X4));
    unsigned sizes[3];
    CXtf xtf;
    // The three sizes are asked for first, because Write fills buffers of the caller. The vectors
    // must not be resized after their addresses have gone into the memory description.
    EXPECT_TRUE(xtf.GetDataByteSize(&sizes[0], &sizes[1], &sizes[2], &c.texture, false));
    c.texel.resize(sizes[0]), c.palette.resize(sizes[1]), c.index.resize(sizes[2]);
    CXtf::tMemory memory{c.texel.data(), sizes[0],       c.palette.data(),
                         sizes[1],       c.index.data(), sizes[2]};
    EXPECT_TRUE(xtf.Write(&memory, &c.texture, false));
    CTexture shown;
    const CXtfDecoder::tFormat format{CTexture::TYPE_TEX4X4, uint16_t(w), uint16_t(h), false};
    // The error is taken from the written bytes as the decoder reads them, so it includes the
    // rounding of stored colours and the mixes of the two-colour modes.
    EXPECT_TRUE(CXtfDecoder().Read(&shown, &memory, &format));
    const CDirectColorImage &in = original.GetDirectColorImage(),
                            &out = shown.GetDirectColorImage();
    for (unsigned n = 0; n < w * h; ++n) {
        // Transparency is judged by the decoded picture, not the painted one: with settings that
        // ignore the alpha image, the texels of the disc count as well.
        if (shown.GetAlphaImage().GetAlphaChannel()[n] == 0) continue;
        const int d[] = {in.GetRedChannel()[n] - out.GetRedChannel()[n],
                         in.GetGreenChannel()[n] - out.GetGreenChannel()[n],
                         in.GetBlueChannel()[n] - out.GetBlueChannel()[n]};
        for (int v : d) c.error += uint64_t(v * v);
    }
    // Both processors are local to this function, so the returned texture must not go on pointing
    // at one of them.
    c.texture.SetColorProcessor(nullptr);
    return c;
}

// The total-size rule and the quality the encoder is for, under the
// settings that change the exact conversion's palette: every algorithm,
// sharing with a tolerance, transparency, and a picture large enough for the
// exact conversion to reduce its palette.
TEST(Tex4x4Quality, NeverLargerNorWorseThanTheExactConversion)
{
    Factor transparency{};
    transparency.bTransparency = transparency.bUseAlphaImage = true;
    Factor linear{};
    linear.algorithm = CDefaultColorProcessor::ALGORITHM_HILOW_LINEAR;
    Factor search{};
    search.algorithm = CDefaultColorProcessor::ALGORITHM_ROUNDROBIN;
    Factor shared{};
    shared.bSharePalette = true;
    shared.shareTolerance = {2, 2, 2};
    struct Case {
        const char* name;
        Factor factor;
        unsigned side;
    } cases[] = {{"default", {}, 64},          {"transparency", transparency, 64},
                 {"hilow linear", linear, 64}, {"search", search, 64},
                 {"sharing", shared, 64},      {"reduced palette", {}, 512}};
    // Both conversions get the same settings. The palette may be equal or smaller, but the error
    // has to be strictly lower. The texel data depends on the picture size alone, at four bytes a
    // block: 1024 bytes for 64x64.
    for (const Case& k : cases) {
        const Conversion exact = Convert(k.factor, k.side, k.side, false);
        const Conversion refined = Convert(k.factor, k.side, k.side, true);
        EXPECT_LE(refined.palette.size(), exact.palette.size()) << k.name;
        EXPECT_EQ(refined.texel.size(), exact.texel.size()) << k.name;
        EXPECT_LT(refined.error, exact.error) << k.name;
    }
}

TEST(Tex4x4Quality, SameBytesOnAnyNumberOfThreads)
{
    Factor factor{};
    factor.bTransparency = factor.bUseAlphaImage = true;
    auto convert = [&](const char* threads) {
        // Convert takes no thread count, so the environment variable is the way to choose one
        // here. It is removed again afterwards so that later tests in the same process do not
        // inherit it.
        setenv(kThreadsVariable, threads, 1);
        Conversion c = Convert(factor, 256, 256, true);
        unsetenv(kThreadsVariable);
        return c;
    };
    const Conversion single = convert("1");
    for (const char* threads : {"3", "8"}) {
        const Conversion many = convert(threads);
        // Compares the written bytes, so colours, texel indexes, block modes and addresses all
        // have to agree, not just the total error.
        EXPECT_TRUE(many.texel == single.texel && many.palette == single.palette &&
                    many.index == single.index)
            << threads;
    }
}

}  // namespace
