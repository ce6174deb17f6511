// Palette reduction by median cut over the picture's colour distribution.
//
// The colours (one per opaque texel, duplicates kept so frequent colours weigh
// more) are sorted per channel.  Level 0 takes one colour at the median; each
// further level halves the step and takes one colour per segment, from the
// channel whose values spread most across that segment.  Which colour sits at
// a position among equal values is decided by the selection-sort order of
// CData::QuickSortTopDown, so the palettes depend on that exact order.
//
// The spreads only need the sorted values at the segment ends, and those
// follow from a histogram of each channel.  The arrangement among equal
// values is needed only at the picked positions, so each channel's selection
// sort is replayed on one scratch copy of the codes, one channel at a time and
// only as far as its last pick: with one byte of the channel beside each code,
// the run of a value is filled by scanning forward for that byte, which takes
// the very exchanges the selection sort makes.  Memory stays at the codes, one
// copy of them and one byte per colour.

#include "median_cut.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <utility>

#include "orbim/color_processor.h"

namespace Orbim {

namespace {

constexpr unsigned int kChannels = 3;
constexpr unsigned int kRed = 0, kGreen = 1, kBlue = 2;

// Entries per value of one channel, summed: below[v] entries are smaller than v.
struct ChannelCounts {
    std::array<unsigned int, 257> below{};

    // The value at a position of the channel sorted ascending.
    unsigned int ValueAt(unsigned int position) const
    {
        const auto next = std::upper_bound(below.begin() + 1, below.end(), position);
        return static_cast<unsigned int>(next - below.begin()) - 1;
    }
    int Span(unsigned int lo, unsigned int hi) const
    {
        return static_cast<int>(ValueAt(hi)) - static_cast<int>(ValueAt(lo));
    }
    unsigned int Count(unsigned int value) const { return below[value + 1] - below[value]; }
};

template <typename Code>
std::array<ChannelCounts, kChannels> CountChannels(const CodedColours<Code>& colours)
{
    std::array<ChannelCounts, kChannels> counts;
    for (unsigned int c = 0; c < kChannels; ++c) {
        std::array<unsigned int, 256> perValue{};
        for (unsigned int i = 0; i < colours.count; ++i)
            ++perValue[colours.channels[c][colours.codes[i]]];
        for (unsigned int v = 0; v < 256; ++v)
            counts[c].below[v + 1] = counts[c].below[v] + perValue[v];
    }
    return counts;
}

// The smallest number of levels whose squares 0^2 + 1^2 + ... reach the target.
unsigned int LevelCount(unsigned int target)
{
    unsigned int levels = 1;
    unsigned int sum = 0;
    while (sum < target) {
        sum += levels * levels;
        ++levels;
    }
    return levels;
}

struct Pick {
    unsigned int channel;
    unsigned int position;
};

// Green wins only when it spreads strictly most, then red; ties go to blue.
Pick PickAt(const std::array<ChannelCounts, kChannels>& counts, unsigned int lo, unsigned int hi)
{
    const int dR = counts[kRed].Span(lo, hi), dG = counts[kGreen].Span(lo, hi),
              dB = counts[kBlue].Span(lo, hi);
    const unsigned int mid = (lo + hi) >> 1;
    if (dG > dB && dG > dR) return {kGreen, mid};
    if (dR > dB && dR > dG) return {kRed, mid};
    return {kBlue, mid};
}

// Every pick's channel and sorted position, in palette order.
std::vector<Pick> PlanPicks(const std::array<ChannelCounts, kChannels>& counts, unsigned int count,
                            unsigned int target)
{
    std::vector<Pick> picks;
    const unsigned int levels = LevelCount(target);
    unsigned int step = count - 1;
    for (unsigned int level = 0; level < levels; ++level, step >>= 1) {
        for (unsigned int lo = 0, hi = step; hi < count; lo = hi, hi += step) {
            picks.push_back(PickAt(counts, lo, hi));
            if (picks.size() == target) return picks;
        }
    }
    return picks;
}

// Sorts keys ascending as the selection sort does, moving the codes along,
// until every position up to `last` is final.  While the run of value v is
// filled, each step takes the first later position holding v; positions the
// scan has passed hold no v, so the scan never goes back.
template <typename Code>
void ReplaySort(unsigned char* keys, Code* codes, unsigned int count, const ChannelCounts& counts,
                unsigned int last)
{
    unsigned int position = 0;
    for (unsigned int value = 0; value < 256 && position <= last; ++value) {
        unsigned int scan = position;
        for (unsigned int k = counts.Count(value); k > 0; --k, ++position, ++scan) {
            scan =
                static_cast<unsigned int>(static_cast<unsigned char*>(std::memchr(
                                              keys + scan, static_cast<int>(value), count - scan)) -
                                          keys);
            if (scan != position) {
                std::swap(keys[position], keys[scan]);
                std::swap(codes[position], codes[scan]);
            }
        }
    }
}

template <typename Code>
std::vector<Code> PickCodes(const CodedColours<Code>& colours, unsigned int target)
{
    if (target == 0) return {};
    const std::array<ChannelCounts, kChannels> counts = CountChannels(colours);
    const std::vector<Pick> picks = PlanPicks(counts, colours.count, target);
    std::vector<Code> chosen(picks.size());
    std::vector<unsigned char> keys(colours.count);
    std::vector<Code> codes(colours.count);
    for (unsigned int c = 0; c < kChannels; ++c) {
        unsigned int last = 0;
        bool used = false;
        for (const Pick& pick : picks) {
            if (pick.channel != c) continue;
            last = std::max(last, pick.position);
            used = true;
        }
        if (!used) continue;
        for (unsigned int i = 0; i < colours.count; ++i)
            keys[i] = colours.channels[c][colours.codes[i]];
        std::copy(colours.codes, colours.codes + colours.count, codes.begin());
        ReplaySort(keys.data(), codes.data(), colours.count, counts[c], last);
        for (unsigned int i = 0; i < picks.size(); ++i) {
            if (picks[i].channel == c) chosen[i] = codes[picks[i].position];
        }
    }
    return chosen;
}

}  // namespace

std::vector<unsigned short> MedianCutPicks(const CodedColours<unsigned short>& colours,
                                           unsigned int target)
{
    return PickCodes(colours, target);
}

std::vector<unsigned int> MedianCutPicks(const CodedColours<unsigned int>& colours,
                                         unsigned int target)
{
    return PickCodes(colours, target);
}

// Here a code is the entry number of `colours`.
bool CDefaultColorProcessor::CompressPalette_MedhianCut(CColorPalette* out,
                                                        const CColorPalette* colours)
{
    const unsigned int count = colours->GetNumber();
    const unsigned int target = out->GetNumber();
    if (count <= target) {
        *out = *colours;
        return true;
    }
    if (target == 0) return true;
    std::vector<unsigned int> entries(count);
    std::iota(entries.begin(), entries.end(), 0u);
    const CodedColours<unsigned int> coded{
        entries.data(),
        count,
        {colours->GetRedChannel().GetpData(), colours->GetGreenChannel().GetpData(),
         colours->GetBlueChannel().GetpData()}};
    const std::vector<unsigned int> picks = MedianCutPicks(coded, target);
    for (unsigned int i = 0; i < picks.size(); ++i) {
        unsigned char r, g, b;
        colours->GetValue(&r, &g, &b, picks[i]);
        out->SetValue(r, g, b, i);
    }
    return true;
}

}  // namespace Orbim
