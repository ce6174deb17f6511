// The luminance sort of the 4x4-texel compression, whose tie order the block
// palettes depend on.
#include "tex4x4_colors.h"

#include "selection_sort.h"

namespace Orbim::Tex4x4 {

void SortByLuminance(Rgb* colors, unsigned count)
{
    if (count < 2) return;
    uint8_t luminance[kBlockTexels];
    unsigned order[kBlockTexels];
    Rgb original[kBlockTexels];
    for (unsigned i = 0; i < count; ++i) {
        luminance[i] = uint8_t((77 * colors[i].r + 151 * colors[i].g + 28 * colors[i].b) >> 8);
        order[i] = i;
        original[i] = colors[i];
    }
    SelectionSortBytes(luminance, order, 0, count - 1, true);
    for (unsigned i = 0; i < count; ++i) colors[i] = original[order[i]];
}

}  // namespace Orbim::Tex4x4
