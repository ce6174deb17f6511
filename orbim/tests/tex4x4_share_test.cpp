// Palette sharing of the 4x4-texel compression: which placed positions match
// a block's colours, the index that must find the same first position as the
// plain scan, and the merging of runs compared with a literal all-pairs form.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "tex4x4_kd_tree.h"
#include "tex4x4_share.h"

using namespace Orbim::Tex4x4;

namespace {

// A palette the tests can grow and hand out as channels.
struct TestPalette {
    std::vector<uint8_t> r, g, b;
    explicit TestPalette(std::vector<Rgb> colors)
    {
        for (Rgb c : colors) r.push_back(c.r), g.push_back(c.g), b.push_back(c.b);
    }
    Channels View() { return {r.data(), g.data(), b.data()}; }
    unsigned Size() const { return unsigned(r.size()); }
};

Rgb Grey(uint8_t v) { return {v, v, v}; }

// Colours on a coarse grid, so that random runs often match within tolerance.
Rgb RandomColor(std::mt19937& rng, unsigned levels)
{
    auto channel = [&] { return uint8_t(rng() % levels * (255 / (levels - 1))); };
    return {channel(), channel(), channel()};
}

// Run merging exactly as stated: a fresh palette, every block's run compared
// with every even position placed so far.
std::vector<Rgb> LiteralMerge(TestPalette& from, std::vector<uint32_t>& addresses,
                              const std::vector<uint8_t>& modes, Tolerance t)
{
    TestPalette to(std::vector<Rgb>(4 * modes.size()));
    unsigned placed = 0;
    for (size_t j = 0; j < modes.size(); ++j) {
        const unsigned size = (modes[j] & 1) ? 2 : 4;
        Rgb run[4];
        for (unsigned i = 0; i < size; ++i) run[i] = from.View().Get(2 * addresses[j] + i);
        const int found = FindRunByScan(run, size, to.View(), placed, t);
        if (found >= 0) {
            addresses[j] = unsigned(found) / 2;
            continue;
        }
        addresses[j] = placed / 2;
        for (unsigned i = 0; i < size; ++i) to.View().Set(placed++, run[i]);
    }
    std::vector<Rgb> out;
    for (unsigned i = 0; i < placed; ++i) out.push_back(to.View().Get(i));
    return out;
}

// Merges the blocks with MergeRuns and with the literal merge: the palette
// and the addresses must be the same.
void ExpectLiteralMerge(TestPalette& from, std::vector<uint32_t> addresses,
                        const std::vector<uint8_t>& modes, Tolerance t)
{
    std::vector<uint32_t> literalAddresses = addresses;
    const std::vector<Rgb> expected = LiteralMerge(from, literalAddresses, modes, t);
    const MergedPalette merged =
        MergeRuns(from.View(), addresses.data(), modes.data(), unsigned(modes.size()), t);
    ASSERT_EQ(merged.count, expected.size());
    for (unsigned i = 0; i < merged.count; ++i)
        ASSERT_EQ((Rgb{merged.r[i], merged.g[i], merged.b[i]}), expected[i]) << "entry " << i;
    ASSERT_EQ(addresses, literalAddresses);
}

}  // namespace

TEST(Tex4x4Share, ScanFindsTheFirstEvenPositionThatFits)
{
    TestPalette placed({Grey(10), Grey(20), Grey(30), Grey(40), Grey(20), Grey(30)});
    struct Case {
        std::vector<Rgb> run;
        unsigned count;
        uint8_t tolerance;
        int expected;
        bool exactRed = false;  // red must match exactly, as after --share 0,2,2
    } cases[] = {
        {{Grey(10)}, 6, 0, 0},
        {{Grey(20)}, 6, 0, 4},  // entry 1 is odd, never a start
        {{Grey(20), Grey(30)}, 6, 0, 4},
        {{Grey(30), Grey(40)}, 6, 0, 2},  // inside a run placed earlier
        {{Grey(12), Grey(18)}, 6, 2, 0},  // within tolerance, both ways
        {{Grey(13)}, 6, 2, -1},
        {{Grey(10), Grey(20), Grey(30), Grey(40)}, 4, 0, 0},
        {{Grey(30), Grey(40), Grey(20), Grey(30)}, 4, 0, -1},  // would run past the placed entries
        {{Grey(30), Grey(40), Grey(20), Grey(30)}, 6, 0, 2},
        {{Grey(10)}, 0, 255, -1},
        {{Rgb{10, 26, 0}}, 6, 16, 0, true},
        {{Rgb{20, 36, 4}, Grey(30)}, 6, 16, 4, true},
        {{Rgb{11, 10, 10}}, 6, 16, -1, true},
    };
    for (const Case& c : cases) {
        const Tolerance t{c.exactRed ? uint8_t(0) : c.tolerance, c.tolerance, c.tolerance};
        const unsigned k = unsigned(c.run.size());
        EXPECT_EQ(FindRunByScan(c.run.data(), k, placed.View(), c.count, t), c.expected)
            << "run of " << k << " from " << int(c.run[0].r) << ", " << c.count << " placed";
        RunIndex index(placed.View(), 4, t);
        index.Grow(c.count);
        EXPECT_EQ(index.Find(c.run.data(), k), c.expected);
    }
}

TEST(Tex4x4Share, ToleranceStepsWrapAtEightBits)
{
    const std::pair<uint8_t, uint8_t> cases[] = {{0, 0},  {1, 8},  {31, 248},
                                                 {32, 0}, {33, 8}, {254, 240}};
    for (auto [steps, tolerance] : cases)
        EXPECT_EQ(ToleranceOfSteps(steps), tolerance) << int(steps);
}

// The index against the scan while the palette grows, for every run length,
// index width and a range of tolerances from exact to anything-goes.
TEST(Tex4x4Share, IndexFindsWhatTheScanFinds)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const unsigned levels = 2 + rng() % 6, width = 2 + 2 * (rng() % 2);
        const uint8_t tol = uint8_t(std::vector<int>{0, 8, 40, 90, 255}[round % 5]);
        const Tolerance t{tol, uint8_t(tol / 2), tol};
        std::vector<Rgb> colors(1200);
        for (Rgb& c : colors) c = RandomColor(rng, levels);
        TestPalette palette(colors);
        RunIndex index(palette.View(), width, t);
        for (unsigned count = 0; count < palette.Size(); count += 1 + rng() % 3) {
            index.Grow(count);
            const unsigned k = 1 + rng() % width;
            Rgb run[4];
            for (unsigned j = 0; j < k; ++j) run[j] = RandomColor(rng, levels);
            ASSERT_EQ(index.Find(run, k), FindRunByScan(run, k, palette.View(), count, t))
                << "round " << round << " count " << count << " k " << k;
        }
    }
}

// Runs searched ahead, then finished one by one while the palette grows by
// as many positions as the index had room for, find what the scan finds.  The
// palette is long enough for the forest to have old trees, which is where
// the searches ahead look.
TEST(Tex4x4Share, RunsSearchedAheadAreFoundAsByTheScan)
{
    std::mt19937 rng(17);
    for (const uint8_t tol : {8, 40}) {
        const Tolerance t{tol, tol, tol};
        std::vector<Rgb> colors(40000);
        for (Rgb& c : colors) c = RandomColor(rng, 5);
        TestPalette palette(colors);
        constexpr unsigned kWidth = 4;
        auto indexed = [](unsigned count) { return count < kWidth ? 0 : (count - kWidth) / 2 + 1; };
        RunIndex index(palette.View(), kWidth, t);
        std::vector<uint64_t> stack;
        unsigned count = 0;
        while (count + kWidth <= palette.Size()) {
            const size_t room = index.AheadRoom(), from = indexed(count);
            std::vector<std::vector<Rgb>> runs(1 + rng() % 600);
            std::vector<uint32_t> ahead;
            for (std::vector<Rgb>& run : runs) {
                run.resize(1 + rng() % kWidth);
                for (Rgb& c : run) c = RandomColor(rng, 5);
                ahead.push_back(index.SearchAhead(run.data(), unsigned(run.size()), stack));
            }
            for (size_t i = 0; i < runs.size() && indexed(count) - from <= room; ++i) {
                const unsigned k = unsigned(runs[i].size());
                ASSERT_EQ(index.FinishFind(runs[i].data(), k, ahead[i]),
                          FindRunByScan(runs[i].data(), k, palette.View(), count, t))
                    << "tolerance " << int(tol) << " count " << count;
                count = std::min(palette.Size(), count + 2 + 2 * unsigned(rng() % 2));
                index.Grow(count);
            }
        }
    }
}

// The walk that collects for many boxes at once against a scan of every
// point: each query gets exactly the points within its reach whose key is
// below its limit, and no more once it has said it wants no more, the same
// when the queries are split among threads.  Coarse values put many points in
// a box; reaches run from exact to unbounded.
TEST(Tex4x4Share, CollectManyFindsWhatTheScanFinds)
{
    std::mt19937 rng(29);
    auto coarse = [&](unsigned levels) { return uint8_t(rng() % levels * (255 / (levels - 1))); };
    for (int round = 0; round < 40; ++round) {
        const unsigned dims = round % 2 ? 12 : 6, levels = 2 + rng() % 7;
        std::vector<Point> points(1 + rng() % 900);
        for (uint32_t i = 0; i < points.size(); ++i) {
            points[i] = Point{};
            for (unsigned d = 0; d < dims; ++d) points[i].v[d] = coarse(levels);
            points[i].pos = i;
        }
        Tree tree(points, dims);
        std::vector<uint32_t> keyOf;  // the tree keeps its points in an order of its own
        for (const Point& p : tree.Points()) keyOf.push_back(p.pos);
        tree.DeactivateAll();

        uint8_t reach[kMaxDims];
        const uint8_t reaches[] = {0, 36, 90, 200, 255};
        for (unsigned d = 0; d < kMaxDims; ++d) reach[d] = d < dims ? reaches[rng() % 5] : 255;
        std::vector<Tree::Query> queries(200);
        std::vector<size_t> wanted(queries.size());
        for (size_t q = 0; q < queries.size(); ++q) {
            queries[q] = Tree::Query{};
            for (unsigned d = 0; d < dims; ++d) queries[q].centre[d] = coarse(levels);
            queries[q].keyLimit = uint32_t(rng() % (points.size() + 2));
            wanted[q] = q % 4 ? SIZE_MAX : rng() % 4;  // some want only a few
        }
        auto collect = [&](unsigned threads) {
            std::vector<std::vector<uint32_t>> got(queries.size());
            std::vector<unsigned> workerOf(queries.size(), UINT_MAX);
            tree.CollectMany(queries, reach, threads,
                             [&](unsigned worker, uint32_t q, unsigned slot) {
                                 EXPECT_LT(worker, threads);
                                 EXPECT_EQ(std::exchange(workerOf[q], worker),
                                           got[q].empty() ? UINT_MAX : worker);
                                 got[q].push_back(slot);
                                 return got[q].size() <= wanted[q];
                             });
            return got;
        };
        std::vector<std::vector<uint32_t>> got = collect(1);
        // Walked in chunks on several threads, each query gets the same points
        // in the same order, all from one worker.
        for (unsigned threads : {2u, 3u, 8u})
            ASSERT_EQ(collect(threads), got) << "round " << round << ", " << threads << " threads";

        for (uint32_t q = 0; q < queries.size(); ++q) {
            std::vector<uint32_t> inside;
            for (uint32_t slot = 0; slot < keyOf.size(); ++slot) {
                bool in = keyOf[slot] < queries[q].keyLimit;
                for (unsigned d = 0; d < kMaxDims && in; ++d)
                    in = std::abs(int(tree.Points()[slot].v[d]) - queries[q].centre[d]) <= reach[d];
                if (in) inside.push_back(slot);
            }
            std::vector<uint32_t>& collected = got[q];
            std::sort(collected.begin(), collected.end());
            if (inside.size() <= wanted[q]) {
                ASSERT_EQ(collected, inside) << "round " << round << " query " << q;
            } else {
                ASSERT_EQ(collected.size(), wanted[q] + 1) << "round " << round << " query " << q;
                ASSERT_TRUE(std::includes(inside.begin(), inside.end(), collected.begin(),
                                          collected.end()));
            }
        }
    }
}

// Blocks with random addresses share runs often; blocks laid out as a
// conversion places them (each its own run, in order, a few sharing) share
// little, and with finer colours match rarely or only now and then.
TEST(Tex4x4Share, MergeRunsMatchesTheLiteralMerge)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 60; ++round) {
        const bool placed = round % 3 == 2;
        const unsigned blocks = placed ? 300 + rng() % 600 : 50 + rng() % 400;
        const unsigned levels = placed ? 4 + rng() % 13 : 2 + rng() % 4;
        std::vector<Rgb> colors(4 * blocks);
        for (Rgb& c : colors) c = RandomColor(rng, levels);
        TestPalette from(colors);
        std::vector<uint8_t> modes(blocks);
        std::vector<uint32_t> addresses(blocks);
        unsigned next = 0;
        for (unsigned j = 0; j < blocks; ++j) {
            modes[j] = uint8_t(round % 2 ? 3 : rng() % 4);
            addresses[j] = placed && rng() % 32 ? next / 2 : rng() % (2 * blocks - 1);
            if (placed) next += (modes[j] & 1) ? 2 : 4;
        }
        const uint8_t tol = uint8_t(placed ? 8 * (1 + rng() % 12) : rng() % 3 * 60);
        const Tolerance t{tol, tol, uint8_t(tol / 3)};
        ASSERT_NO_FATAL_FAILURE(ExpectLiteralMerge(from, addresses, modes, t)) << "round " << round;
    }
}

// A merge of many blocks where matches are common puts every new position in
// its forest, enough for old trees, which the lookups of the next blocks
// search ahead on all cores.
TEST(Tex4x4Share, ABusyMergeMatchesTheLiteralMerge)
{
    std::mt19937 rng(41);
    for (const unsigned levels : {6u, 9u}) {
        constexpr unsigned kBlocks = 12000;
        std::vector<Rgb> colors(4 * kBlocks);
        for (Rgb& c : colors) c = RandomColor(rng, levels);
        TestPalette from(colors);
        std::vector<uint8_t> modes(kBlocks);
        std::vector<uint32_t> addresses(kBlocks);
        for (unsigned j = 0, next = 0; j < kBlocks; ++j) {
            modes[j] = uint8_t(rng() % 4);
            addresses[j] = next / 2;
            next += (modes[j] & 1) ? 2 : 4;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectLiteralMerge(from, addresses, modes, {40, 40, 40}))
            << "levels " << levels;
    }
}

TEST(Tex4x4Share, MergedPaletteMayOutgrowTheOldOne)
{
    // Block 0 takes entries 0..1, block 1 needs all four (they cannot follow the
    // two already copied), block 2 finds its pair inside block 1's copy.
    TestPalette from({Grey(1), Grey(2), Grey(3), Grey(4)});
    std::vector<uint32_t> addresses = {0, 0, 1};
    const std::vector<uint8_t> modes = {3, 2, 3};
    const MergedPalette merged = MergeRuns(from.View(), addresses.data(), modes.data(), 3, {});
    EXPECT_EQ(merged.count, 6u);
    EXPECT_EQ(addresses, (std::vector<uint32_t>{0, 1, 2}));
}

// Blocks sharing a run are looked up once; a later block of the same run
// must still see the position that overlaps the run copied last.  Block 1
// copies (x y x y) to entries 4..7; entries 2..5 then read (x y x y) too, so
// block 2, which shares block 1's run, finds it at 2.
TEST(Tex4x4Share, ASharedRunMayMatchAcrossTheRunCopiedBeforeIt)
{
    const Rgb p = Grey(1), q = Grey(2), x = Grey(3), y = Grey(4);
    TestPalette from({p, q, x, y, x, y, x, y});
    std::vector<uint32_t> addresses = {0, 2, 2, 2};
    const std::vector<uint8_t> modes = {2, 2, 2, 2};
    std::vector<uint32_t> literalAddresses = addresses;
    const std::vector<Rgb> expected = LiteralMerge(from, literalAddresses, modes, {});
    const MergedPalette merged = MergeRuns(from.View(), addresses.data(), modes.data(), 4, {});
    EXPECT_EQ(literalAddresses, (std::vector<uint32_t>{0, 2, 1, 1}));
    EXPECT_EQ(addresses, literalAddresses);
    EXPECT_EQ(merged.count, expected.size());
}

// Two blocks of four colours; the second run's red differs by `red`.
struct TwoRuns {
    MergedPalette palette;
    std::vector<uint32_t> addresses{0, 2};
    std::vector<uint8_t> modes{2, 2};
    explicit TwoRuns(uint8_t red)
    {
        palette.r = {0, 0, 0, 0, red, red, red, red};
        palette.g = palette.b = std::vector<uint8_t>(8, 0);
        palette.count = 8;
    }
    int Reduce(Tolerance steps, unsigned limit)
    {
        return ReduceRuns(&palette, addresses.data(), modes.data(), 2, steps, limit);
    }
};

TEST(Tex4x4Share, ReductionPassesRaiseTheToleranceUntilThePaletteFits)
{
    struct Case {
        uint8_t red;
        Tolerance steps;
        int passes;
    } cases[] = {
        {8, {0, 0, 0}, 1},                             // pass 1: 1 step, 8 values
        {16, {0, 0, 0}, 2},     {8, {31, 0, 0}, 2},    // 32 steps wrap to 0, 33 are 8 again
        {200, {24, 0, 0}, 1},                          // 25 steps = 200
        {240, {254, 0, 0}, 1},                         // 254 stays 254: 240
        {248, {254, 0, 0}, -1}, {255, {0, 0, 0}, -1},  // never fits: the 31st pass fails
    };
    for (const Case& c : cases) {
        TwoRuns runs(c.red);
        EXPECT_EQ(runs.Reduce(c.steps, 4), c.passes)
            << "red " << int(c.red) << " from " << int(c.steps.r);
        if (c.passes > 0) {
            EXPECT_EQ(runs.addresses, (std::vector<uint32_t>{0, 0}));
        }
    }
}

namespace {

// The reduction passes exactly as stated, over LiteralMerge.
int LiteralReduce(std::vector<Rgb>* palette, std::vector<uint32_t>* addresses,
                  const std::vector<uint8_t>& modes, Tolerance steps, unsigned limit)
{
    for (int pass = 1;; ++pass) {
        for (uint8_t* s : {&steps.r, &steps.g, &steps.b})
            if (*s < 254) ++*s;
        TestPalette from(*palette);
        *palette = LiteralMerge(
            from, *addresses, modes,
            {ToleranceOfSteps(steps.r), ToleranceOfSteps(steps.g), ToleranceOfSteps(steps.b)});
        if (pass > 30) return -1;
        if (palette->size() <= limit) return pass;
    }
}

// A palette laid out as a conversion lays it out: each block places its run
// in order, except blocks that are wholly transparent (address 0, nothing
// placed) and blocks that share any even position placed before.
struct PlacedBlocks {
    std::vector<Rgb> palette;
    std::vector<uint32_t> addresses;
    std::vector<uint8_t> modes;

    PlacedBlocks(std::vector<Rgb> colors, std::vector<uint32_t> runAddresses,
                 std::vector<uint8_t> runModes)
        : palette(std::move(colors)), addresses(std::move(runAddresses)), modes(std::move(runModes))
    {
    }

    PlacedBlocks(std::mt19937& rng, unsigned blocks, unsigned levels)
    {
        for (unsigned j = 0; j < blocks; ++j) {
            const bool transparent = rng() % 16 == 0;
            const uint8_t mode = transparent ? 1 : uint8_t(rng() % 4);
            const unsigned size = (mode & 1) ? 2 : 4, count = unsigned(palette.size());
            modes.push_back(mode);
            if (transparent) {
                addresses.push_back(0);
            } else if (count >= size && rng() % 6 == 0) {
                addresses.push_back(unsigned(rng() % ((count - size) / 2 + 1)));
            } else {
                addresses.push_back(count / 2);
                for (unsigned i = 0; i < size; ++i) palette.push_back(RandomColor(rng, levels));
            }
        }
        while (palette.size() < 2)
            palette.push_back(RandomColor(rng, levels));  // read by transparent blocks
    }

    // Blocks reading any even position of a palette of random colours, so
    // that runs of both sizes start at the same entries.
    static PlacedBlocks Scattered(std::mt19937& rng, unsigned blocks, unsigned levels)
    {
        PlacedBlocks scattered(rng, 0, levels);
        scattered.palette.resize(2 * blocks);
        for (Rgb& c : scattered.palette) c = RandomColor(rng, levels);
        for (unsigned j = 0; j < blocks; ++j) {
            scattered.modes.push_back(uint8_t(rng() % 4));
            scattered.addresses.push_back(unsigned(rng() % (blocks - 1)));
        }
        return scattered;
    }
};

// Reduces the blocks with ReduceRuns and with the literal passes: the number
// of passes, the palette and the addresses must be the same.
void ExpectLiteralReduction(const PlacedBlocks& placed, Tolerance steps, unsigned limit)
{
    std::vector<Rgb> expected = placed.palette;
    std::vector<uint32_t> expectedAddresses = placed.addresses;
    const int expectedPasses =
        LiteralReduce(&expected, &expectedAddresses, placed.modes, steps, limit);

    TestPalette start(placed.palette);
    MergedPalette palette{start.r, start.g, start.b, start.Size()};
    std::vector<uint32_t> addresses = placed.addresses;
    ASSERT_EQ(ReduceRuns(&palette, addresses.data(), placed.modes.data(),
                         unsigned(placed.modes.size()), steps, limit),
              expectedPasses);
    ASSERT_EQ(palette.count, expected.size());
    for (unsigned i = 0; i < palette.count; ++i)
        ASSERT_EQ((Rgb{palette.r[i], palette.g[i], palette.b[i]}), expected[i]) << "entry " << i;
    ASSERT_EQ(addresses, expectedAddresses);
}

// The passes as ReduceRuns makes them when each indexes its palette anew:
// one MergeRuns after the other, which the test above holds to the literal
// merge.
int ReduceByMerges(MergedPalette* palette, std::vector<uint32_t>* addresses,
                   const std::vector<uint8_t>& modes, Tolerance steps, unsigned limit)
{
    for (int pass = 1;; ++pass) {
        for (uint8_t* s : {&steps.r, &steps.g, &steps.b})
            if (*s < 254) ++*s;
        const Channels from{palette->r.data(), palette->g.data(), palette->b.data()};
        *palette = MergeRuns(
            from, addresses->data(), modes.data(), unsigned(modes.size()),
            {ToleranceOfSteps(steps.r), ToleranceOfSteps(steps.g), ToleranceOfSteps(steps.b)});
        if (pass > 30) return -1;
        if (palette->count <= limit) return pass;
    }
}

}  // namespace

// The passes keep what they learn from one to the next; every pass must
// still give what the literal passes give.  Fine colours merge a few runs a
// pass, over many passes; coarse ones merge many at once, and so many runs
// lie near each other that keeping them stops paying.  Scattered blocks
// read the same entries as runs of both sizes and from far apart.
TEST(Tex4x4Share, ReductionPassesMatchTheLiteralPasses)
{
    // A case the random rounds seldom build.  From steps 28 the tolerance runs
    // 232, 240, 248, then wraps round to 0.  Pass 3 leaves the last block on a
    // copy of (0, 244), the run the second block reads in the first palette.
    // In pass 4 the second and third blocks copy their runs side by side, so
    // entries 2 to 5 hold the first palette's entries 4 to 7 again, and the
    // last block finds (0, 244) at 2: a position that no pass can place before
    // the second block, the first to look that run up, as the blocks before it
    // read no further than entry 5.
    const Rgb o = Grey(0);
    const PlacedBlocks copiedAgain({o, o, o, {249, 0, 0}, o, Grey(244), Grey(250), o, o, o},
                                   {1, 2, 3, 4}, {2, 1, 1, 3});
    ASSERT_NO_FATAL_FAILURE(ExpectLiteralReduction(copiedAgain, {28, 28, 28}, 0));

    std::mt19937 rng(23);
    const uint8_t startSteps[] = {0, 0, 1, 3, 30, 31, 253, 254};
    for (int round = 0; round < 40; ++round) {
        const unsigned levels = round % 4 == 3 ? 2 + rng() % 3 : 24 + rng() % 9;
        const unsigned blocks = 200 + rng() % 700;
        const PlacedBlocks placed = round % 4 == 1 ? PlacedBlocks::Scattered(rng, blocks, levels)
                                                   : PlacedBlocks(rng, blocks, levels);
        const Tolerance steps{startSteps[rng() % 8], startSteps[rng() % 8], startSteps[rng() % 8]};
        const unsigned limit = unsigned(placed.palette.size() * (20 + rng() % 70) / 100);
        ASSERT_NO_FATAL_FAILURE(ExpectLiteralReduction(placed, steps, limit)) << "round " << round;
    }
}

// Busy pictures make the kept passes place many positions that copy no run
// whole, enough for their forest to grow old trees, which the lookups of the
// next blocks search ahead on all cores.  The literal passes are too slow at
// that size; the passes of MergeRuns stand in for them.
TEST(Tex4x4Share, ReductionPassesOfABusyPictureMatchPassesOfMergeRuns)
{
    std::mt19937 rng(31);
    const PlacedBlocks placed(rng, 65536, 256);
    TestPalette start(placed.palette);
    const MergedPalette first{start.r, start.g, start.b, start.Size()};
    const unsigned limit = start.Size() / 8;
    MergedPalette expected = first;
    std::vector<uint32_t> expectedAddresses = placed.addresses;
    const int passes = ReduceByMerges(&expected, &expectedAddresses, placed.modes, {}, limit);
    ASSERT_GT(passes, 5);

    MergedPalette palette = first;
    std::vector<uint32_t> addresses = placed.addresses;
    ASSERT_EQ(ReduceRuns(&palette, addresses.data(), placed.modes.data(),
                         unsigned(placed.modes.size()), {}, limit),
              passes);
    ASSERT_EQ(palette.count, expected.count);
    for (unsigned i = 0; i < palette.count; ++i)
        ASSERT_EQ((Rgb{palette.r[i], palette.g[i], palette.b[i]}),
                  (Rgb{expected.r[i], expected.g[i], expected.b[i]}))
            << "entry " << i;
    ASSERT_EQ(addresses, expectedAddresses);
}
