// Orbim: a colour palette and the palette utilities of the library.
//
// Entry i is (red[i], green[i], blue[i]); the number of colours is the size of
// the red channel, and the palette's own operations keep the three channels
// the same size.
#pragma once

#include "orbim/data.h"
#include "orbim/export.h"

namespace Orbim {

class ORBIM_API CColorPalette {
public:
    CColorPalette();
    CColorPalette(const CColorPalette& other);
    CColorPalette& operator=(const CColorPalette& other);
    virtual ~CColorPalette();

    // `number` entries, all the given colour.
    void Create(unsigned int number, unsigned char red, unsigned char green, unsigned char blue);
    void Clear();
    void ChangeNumber(unsigned int number);

    unsigned int GetNumber() const { return m_red.GetByteSize(); }
    void GetValue(unsigned char* red, unsigned char* green, unsigned char* blue,
                  unsigned int index) const;
    void SetValue(unsigned char red, unsigned char green, unsigned char blue, unsigned int index);

    // Index of the first entry equal to the colour, or -1.
    int FindColor(unsigned char red, unsigned char green, unsigned char blue);
    // Orders the entries by luminance (77 R + 151 G + 28 B) >> 8; `descending`
    // puts the brightest first.  Equal luminances keep the selection-sort order.
    void QuickSortTopDown(bool descending);
    // Drops every entry equal to an earlier one, keeping first-seen order.
    void CutCommonColor();
    // Keeps the top `bits` bits of every channel and refills the low bits by
    // bit replication (for 5 bits: v & 0xF8 | v >> 5).
    void CommonLowerBit(unsigned char bits);

    CData& GetRedChannel() { return m_red; }
    const CData& GetRedChannel() const { return m_red; }
    CData& GetGreenChannel() { return m_green; }
    const CData& GetGreenChannel() const { return m_green; }
    CData& GetBlueChannel() { return m_blue; }
    const CData& GetBlueChannel() const { return m_blue; }

    bool IsAvailable() const { return m_available; }

private:
    bool m_available;
    CData m_red;
    CData m_green;
    CData m_blue;
};

}  // namespace Orbim
