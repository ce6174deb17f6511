// Colour arithmetic of the 4x4-texel compression: the luminance sort whose tie
// order the block palettes depend on, and the colours the handheld derives
// from the two stored colours of a block.
#include "tex4x4_colors.h"

#include "color_mix.h"
#include "selection_sort.h"

namespace Orbim::Tex4x4 {

void SortByLuminance(Rgb* colors, unsigned count) {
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

unsigned ExpandLinear(Rgb* palette, bool transparent) {
  const Rgb e0 = palette[0], e1 = palette[1];
  if (transparent) {
    palette[2] = {MixHalf(e0.r, e1.r), MixHalf(e0.g, e1.g), MixHalf(e0.b, e1.b)};
    return 3;
  }
  palette[2] = {MixFiveThree(e0.r, e1.r), MixFiveThree(e0.g, e1.g), MixFiveThree(e0.b, e1.b)};
  palette[3] = {MixFiveThree(e1.r, e0.r), MixFiveThree(e1.g, e0.g), MixFiveThree(e1.b, e0.b)};
  return 4;
}

}  // namespace Orbim::Tex4x4
