// Block colour picking of the 4x4-texel compression: the few-colour order,
// the rank picker, the linear colours, and the exhaustive search compared
// with a literal implementation on many random blocks.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "tex4x4_pickers.h"

using namespace Orbim::Tex4x4;

namespace {

constexpr Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0},
    kBlue{0, 0, 255}, kGrey{132, 132, 132};

std::vector<Rgb> Colors(const BlockPalette& p) { return {p.color, p.color + p.count}; }

std::vector<Rgb> Repeat(std::initializer_list<std::pair<Rgb, unsigned>> runs)
{
    std::vector<Rgb> list;
    for (auto [c, n] : runs) list.insert(list.end(), n, c);
    return list;
}

// The search exactly as the algorithm states it: every choice of positions in
// lexicographic order, the full error of each, the first strictly smallest.
BlockPalette LiteralRoundRobin(const std::vector<Rgb>& list, bool transparent, bool linear)
{
    const unsigned k = linear ? 2 : transparent ? 3 : 4, n = unsigned(list.size());
    uint32_t best = UINT32_MAX;
    Rgb bestTrial[4] = {};
    std::vector<unsigned> pos(k);
    for (unsigned i = 0; i < k; ++i) pos[i] = i;
    for (;;) {
        Rgb trial[4];
        for (unsigned m = 0; m < k; ++m) trial[k - 1 - m] = list[pos[m]];
        const unsigned entries = k == 2 ? ExpandLinear(trial, transparent) : k;
        uint32_t error = 0;
        for (const Rgb& c : list) {
            uint32_t d = UINT32_MAX;
            for (unsigned e = 0; e < entries && d != 0; ++e)
                d = std::min(d, ColorDistance(c, trial[e]));
            error += d;
        }
        if (error < best) {
            best = error;
            std::copy_n(trial, k, bestTrial);
            if (error == 0) break;
        }
        int m = int(k) - 1;
        while (m >= 0 && pos[m] == n - k + m) --m;
        if (m < 0) break;
        ++pos[m];
        for (unsigned j = m + 1; j < k; ++j) pos[j] = pos[j - 1] + 1;
    }
    BlockPalette out;
    out.count = k;
    std::copy_n(bestTrial, k, out.color);
    SortByLuminance(out.color, k);
    std::swap(out.color[1], out.color[k - 1]);
    if (k == 4) std::swap(out.color[2], out.color[3]);
    return out;
}

}  // namespace

TEST(Tex4x4Colors, LuminanceSortResolvesTiesByExchange)
{
    // Pure red and (0, 129, 0) share luminance 76; the exchange with the
    // brighter white moves red behind the green although red came first.
    Rgb colors[] = {kRed, Rgb{0, 129, 0}, kWhite, kBlack};
    SortByLuminance(colors, 4);
    EXPECT_EQ(colors[0], kWhite);
    EXPECT_EQ(colors[1], (Rgb{0, 129, 0}));
    EXPECT_EQ(colors[2], kRed);
    EXPECT_EQ(colors[3], kBlack);
}

TEST(Tex4x4Colors, LinearColorsAreTheHardwareMixes)
{
    Rgb mix[4] = {{248, 0, 0}, {0, 0, 248}};
    EXPECT_EQ(ExpandLinear(mix, false), 4u);
    EXPECT_EQ(mix[2], (Rgb{155, 0, 93}));
    EXPECT_EQ(mix[3], (Rgb{93, 0, 155}));
    EXPECT_EQ(ExpandLinear(mix, true), 3u);
    EXPECT_EQ(mix[2], (Rgb{124, 0, 124}));
    Rgb odd[4] = {{255, 1, 0}, {0, 0, 255}};  // odd sums round down
    ExpandLinear(odd, true);
    EXPECT_EQ(odd[2], (Rgb{127, 0, 127}));
    EXPECT_EQ(ToFiveBits(Rgb{0x80, 0x07, 0xFF}), (Rgb{0x84, 0x00, 0xFF}));
}

TEST(Tex4x4Pickers, FewColorsKeepBrightestDarkestThenTheRest)
{
    struct Case {
        std::vector<Rgb> distinct;
        bool transparent;
        std::vector<Rgb> expected;
    } cases[] = {
        {{}, false, {}},
        {{kGrey}, true, {kGrey}},
        {{kBlack, kWhite}, false, {kWhite, kBlack}},
        {{kBlack, kGrey, kWhite}, false, {kWhite, kBlack, kGrey}},
        {{kBlue, kGreen, kWhite, kRed}, false, {kWhite, kBlue, kGreen, kRed}},
        {{kBlue, kGreen, kWhite, kRed}, true, {kWhite, kBlue, kGreen}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            Colors(PlaceFewColors(c.distinct.data(), unsigned(c.distinct.size()), c.transparent)),
            c.expected)
            << c.distinct.size() << " colours, transparent " << c.transparent;
}

TEST(Tex4x4Pickers, HiLowPicksByRank)
{
    // Sixteen entries by falling luminance: white x5, green x5, red x5, black.
    const std::vector<Rgb> list = Repeat({{kRed, 5}, {kBlack, 1}, {kGreen, 5}, {kWhite, 5}});
    const unsigned n = unsigned(list.size());
    EXPECT_EQ(Colors(PickHiLow(list.data(), n, false, false)),
              (std::vector<Rgb>{kWhite, kBlack, kGreen, kRed}));  // ranks 0, 15, 5, 10
    EXPECT_EQ(Colors(PickHiLow(list.data(), n, true, false)),
              (std::vector<Rgb>{kWhite, kBlack, kGreen}));  // rank 7
    EXPECT_EQ(Colors(PickHiLow(list.data(), n, false, true)), (std::vector<Rgb>{kWhite, kBlack}));
}

TEST(Tex4x4Pickers, AlgorithmChoosesThePicker)
{
    const std::vector<Rgb> three = Repeat({{kRed, 6}, {kGreen, 6}, {kBlue, 4}});
    const std::vector<Rgb> two = Repeat({{kBlue, 8}, {kWhite, 8}});
    const unsigned n = 16;
    EXPECT_EQ(PickBlockColors(three.data(), n, false, 0).count, 4u);
    EXPECT_EQ(PickBlockColors(three.data(), n, false, 1).count, 2u);
    EXPECT_EQ(PickBlockColors(three.data(), n, true, 2).count, 3u);
    EXPECT_EQ(PickBlockColors(three.data(), n, false, 7).count, 2u);  // 3 and above: linear search
    EXPECT_EQ(Colors(PickBlockColors(two.data(), n, false, 2)), (std::vector<Rgb>{kWhite, kBlue}));
}

TEST(Tex4x4Search, FourColoursOfFourTexelsEndAtTheFirstExactChoice)
{
    const std::vector<Rgb> list = Repeat({{kRed, 4}, {kGreen, 4}, {kBlue, 4}, {kWhite, 4}});
    EXPECT_EQ(Colors(PickRoundRobin(list.data(), 16, false, false)),
              (std::vector<Rgb>{kWhite, kBlue, kGreen, kRed}));
    EXPECT_EQ(Colors(PickRoundRobin(list.data(), 16, false, false)),
              Colors(LiteralRoundRobin(list, false, false)));
}

TEST(Tex4x4Search, FewerColoursThanChosenFallBackToKeepingThem)
{
    const std::vector<Rgb> list = {kBlack, kWhite};
    EXPECT_EQ(Colors(PickRoundRobin(list.data(), 2, true, false)),
              (std::vector<Rgb>{kWhite, kBlack}));
}

// Random lists, mostly drawn from a small set of colours, so that duplicates,
// equal errors and equal luminances are common: the cases where a search that
// skips work could pick a different winner.
TEST(Tex4x4Search, FastSearchPicksWhatTheLiteralSearchPicks)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        // Every fourth list has all 16 texels of its own colour, like noise.
        const unsigned n = round % 4 == 1 ? 16 : 3 + rng() % 14;
        const unsigned palette = round % 4 == 1 ? 16 : 2 + rng() % 14;
        std::vector<Rgb> choices;
        for (unsigned i = 0; i < palette; ++i)
            choices.push_back(ToFiveBits(Rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())}));
        if (round % 3 == 0) choices[1] = {choices[0].b, choices[0].g, choices[0].r};
        std::vector<Rgb> list;
        for (unsigned i = 0; i < n; ++i)
            list.push_back(choices[round % 4 == 1 ? i : rng() % palette]);
        for (int mode = 0; mode < 4; ++mode) {
            const bool transparent = mode & 1, linear = mode & 2;
            if (!linear && !transparent && n < 4) continue;
            ASSERT_EQ(Colors(PickRoundRobin(list.data(), n, transparent, linear)),
                      Colors(LiteralRoundRobin(list, transparent, linear)))
                << "round " << round << " transparent " << transparent << " linear " << linear;
        }
    }
}
