// Colour arithmetic of the 4x4-texel compression: the luminance sort whose tie
// order the block palettes depend on, and the colours the handheld derives
// from the two stored colours of a block.
#include "tex4x4_colors.h"

#include <utility>

namespace Orbim::Tex4x4 {

void SortByLuminance(Rgb* colors, unsigned count) {
  uint8_t luminance[kBlockTexels];
  for (unsigned i = 0; i < count; ++i) luminance[i] = Luminance(colors[i]);
  for (unsigned p = 0; p + 1 < count; ++p) {
    unsigned q = p;
    for (unsigned i = p + 1; i < count; ++i)
      if (luminance[i] > luminance[q]) q = i;
    std::swap(luminance[p], luminance[q]);
    std::swap(colors[p], colors[q]);
  }
}

static uint8_t Mix(uint8_t a, uint8_t b, int weightA) {
  return uint8_t((weightA * a + (8 - weightA) * b) >> 3);
}

unsigned ExpandLinear(Rgb* palette, bool transparent) {
  const Rgb e0 = palette[0], e1 = palette[1];
  if (transparent) {
    palette[2] = {uint8_t((e0.r + e1.r) >> 1), uint8_t((e0.g + e1.g) >> 1),
                  uint8_t((e0.b + e1.b) >> 1)};
    return 3;
  }
  palette[2] = {Mix(e0.r, e1.r, 5), Mix(e0.g, e1.g, 5), Mix(e0.b, e1.b, 5)};
  palette[3] = {Mix(e0.r, e1.r, 3), Mix(e0.g, e1.g, 3), Mix(e0.b, e1.b, 3)};
  return 4;
}

}  // namespace Orbim::Tex4x4
