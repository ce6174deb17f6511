// The colour palette and the palette utilities the conversions build on:
// exact lookup, luminance order, removal of duplicates and reduction of every
// channel to fewer significant bits.
//
// A palette can hold one entry per texel of a picture, so the utilities that
// run over whole pictures stay linear or n log n: the luminance sort goes
// through the simulated selection sort, and duplicates of a long palette are
// found with a bit per possible colour instead of comparing every pair.

#include "orbim/color_palette.h"

#include <numeric>
#include <vector>

#include "selection_sort.h"

namespace Orbim {

namespace {

// Up to this many entries, comparing against every kept entry is cheaper than
// clearing a bit per possible colour.
constexpr unsigned int kPairwiseDuplicateLimit = 256;
constexpr unsigned int kColourCount = 1u << 24;

unsigned int Luminance(unsigned char red, unsigned char green, unsigned char blue)
{
    return (77u * red + 151u * green + 28u * blue) >> 8;
}

unsigned int PackColour(const CColorPalette& palette, unsigned int i)
{
    return (static_cast<unsigned int>(palette.GetRedChannel()[i]) << 16) |
           (static_cast<unsigned int>(palette.GetGreenChannel()[i]) << 8) |
           palette.GetBlueChannel()[i];
}

std::vector<unsigned int> KeepFirstSeenPairwise(const CColorPalette& palette)
{
    std::vector<unsigned int> kept;
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        const unsigned int colour = PackColour(palette, i);
        bool seen = false;
        for (unsigned int k : kept) seen = seen || PackColour(palette, k) == colour;
        if (!seen) kept.push_back(i);
    }
    return kept;
}

std::vector<unsigned int> KeepFirstSeenByColour(const CColorPalette& palette)
{
    std::vector<bool> seen(kColourCount, false);
    std::vector<unsigned int> kept;
    for (unsigned int i = 0; i < palette.GetNumber(); ++i) {
        const unsigned int colour = PackColour(palette, i);
        if (seen[colour]) continue;
        seen[colour] = true;
        kept.push_back(i);
    }
    return kept;
}

// Entry i of `palette` becomes entry entries[i] of `source`.
void Gather(CColorPalette& palette, const CColorPalette& source,
            const std::vector<unsigned int>& entries)
{
    for (unsigned int i = 0; i < entries.size(); ++i) {
        const unsigned int from = entries[i];
        palette.SetValue(source.GetRedChannel()[from], source.GetGreenChannel()[from],
                         source.GetBlueChannel()[from], i);
    }
}

unsigned char ReduceBits(unsigned char value, unsigned int bits)
{
    const unsigned int freed = 8 - bits;
    const unsigned int kept = value >> freed;
    const unsigned int refill = bits >= 4 ? kept >> (2 * bits - 8) : 0;
    return static_cast<unsigned char>((kept << freed) | refill);
}

void ReduceChannel(CData& channel, const unsigned char (&table)[256])
{
    unsigned char* data = channel.GetpData();
    for (unsigned int i = 0; i < channel.GetByteSize(); ++i) data[i] = table[data[i]];
}

}  // namespace

CColorPalette::CColorPalette() : m_available(false) {}

CColorPalette::CColorPalette(const CColorPalette& other) = default;

CColorPalette& CColorPalette::operator=(const CColorPalette& other) = default;

CColorPalette::~CColorPalette() = default;

void CColorPalette::Create(unsigned int number, unsigned char red, unsigned char green,
                           unsigned char blue)
{
    m_red.Create(number, red);
    m_green.Create(number, green);
    m_blue.Create(number, blue);
    m_available = true;
}

void CColorPalette::Clear()
{
    m_red.Clear();
    m_green.Clear();
    m_blue.Clear();
    m_available = false;
}

void CColorPalette::ChangeNumber(unsigned int number)
{
    m_red.ChangeNumber(number);
    m_green.ChangeNumber(number);
    m_blue.ChangeNumber(number);
}

void CColorPalette::GetValue(unsigned char* red, unsigned char* green, unsigned char* blue,
                             unsigned int index) const
{
    *red = m_red[index];
    *green = m_green[index];
    *blue = m_blue[index];
}

void CColorPalette::SetValue(unsigned char red, unsigned char green, unsigned char blue,
                             unsigned int index)
{
    m_red[index] = red;
    m_green[index] = green;
    m_blue[index] = blue;
}

int CColorPalette::FindColor(unsigned char red, unsigned char green, unsigned char blue)
{
    for (unsigned int i = 0; i < GetNumber(); ++i) {
        if (m_red[i] == red && m_green[i] == green && m_blue[i] == blue) return static_cast<int>(i);
    }
    return -1;
}

void CColorPalette::QuickSortTopDown(bool descending)
{
    const unsigned int number = GetNumber();
    if (number < 2) return;
    std::vector<unsigned char> luminance(number);
    for (unsigned int i = 0; i < number; ++i) {
        luminance[i] = static_cast<unsigned char>(Luminance(m_red[i], m_green[i], m_blue[i]));
    }
    std::vector<unsigned int> order(number);
    std::iota(order.begin(), order.end(), 0u);
    SelectionSortBytes(luminance.data(), order.data(), 0, number - 1, descending);
    const CColorPalette unsorted(*this);
    Gather(*this, unsorted, order);
}

void CColorPalette::CutCommonColor()
{
    const std::vector<unsigned int> kept = GetNumber() <= kPairwiseDuplicateLimit
                                               ? KeepFirstSeenPairwise(*this)
                                               : KeepFirstSeenByColour(*this);
    const CColorPalette original(*this);
    Create(static_cast<unsigned int>(kept.size()), 0, 0, 0);
    Gather(*this, original, kept);
}

void CColorPalette::CommonLowerBit(unsigned char bits)
{
    if (bits >= 8) return;
    unsigned char table[256];
    for (unsigned int v = 0; v < 256; ++v)
        table[v] = ReduceBits(static_cast<unsigned char>(v), bits);
    ReduceChannel(m_red, table);
    ReduceChannel(m_green, table);
    ReduceChannel(m_blue, table);
}

}  // namespace Orbim
