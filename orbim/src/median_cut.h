// Median cut over colour codes (internal to the library).
//
// The colours to choose from are given as one code per collected texel, in
// texel order, with a table per channel that gives each code's value.  A code
// may stand for one entry of a palette (its index) or for one distinct
// colour: only the channel values and the order of the codes decide the
// picks, so a picture whose colours repeat can be described by two bytes per
// texel instead of per-texel copies of every channel.
#pragma once

#include <vector>

namespace Orbim {

template <typename Code>
struct CodedColours {
    const Code* codes;
    unsigned int count;
    // channels[c][code]: red, green and blue.
    const unsigned char* channels[3];
};

// The codes median cut picks, in the order they fill the palette: `target`
// of them, or fewer only when the levels run out first.  Expects count >
// target (fewer colours are copied, not cut); none for a target of 0.
std::vector<unsigned short> MedianCutPicks(const CodedColours<unsigned short>& colours,
                                           unsigned int target);
std::vector<unsigned int> MedianCutPicks(const CodedColours<unsigned int>& colours,
                                         unsigned int target);

}  // namespace Orbim
