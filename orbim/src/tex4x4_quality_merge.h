// The refining encoder's second step: which block palettes the picture
// keeps.  Each block starts with its best fit (tex4x4_quality_fit); then,
// while the shared palette holds more entries than allowed (and as long as
// a step adds no error at all), the step that adds the least error per
// entry saved is taken: a palette's blocks move to a neighbouring palette,
// or a four-colour palette gives way to its block's two-colour fit.
#pragma once

#include <cstdint>
#include <vector>

#include "tex4x4_quality_fit.h"

namespace Orbim::Tex4x4 {

// The picture's block palettes as the texture stores them: the shared
// palette, and per block its mode and address (in pairs of entries).  A
// block without opaque texels has mode 1 and address 0, and takes no entry.
struct SharedBlockPalettes {
    std::vector<Color5> palette;
    std::vector<uint32_t> address;
    std::vector<uint8_t> mode;
};

// Merges until the shared palette holds at most `budget` entries, which must
// be at least 4 when some block has an opaque texel.  `fits[b]` are block
// b's fits.  Work that does not depend on the order of the merges runs on
// `threads` threads; the result is the same for any number.
SharedBlockPalettes ShareBlockPalettes(const std::vector<QualityBlock>& blocks,
                                       const std::vector<BlockFits>& fits, size_t budget,
                                       unsigned threads);

}  // namespace Orbim::Tex4x4
