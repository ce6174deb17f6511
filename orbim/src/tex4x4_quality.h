// The refining 4x4-texel encoder (internal to the library), which a colour
// processor calls in place of the exact conversion.
#pragma once

#include "orbim/color_processor.h"
#include "orbim/texture.h"

namespace Orbim {

// Fills the texture's 4x4-texel containers, prepared by the texture as for
// CColorProcessor::ConvertToTex4x4, with the blocks that show the picture
// with the least squared error found, under `factor`'s settings:
//
// - The exact conversion runs first with the same settings.  It decides
//   which texels are transparent, and its palette's size is the most the
//   result may take, so that the texture's data is never larger.
// - Each block gets its best two- and four-colour fits (tex4x4_quality_fit),
//   one of which seeds from the exact conversion's colours for the block.
// - Block palettes merge while there are too many entries, or where a merge
//   costs nothing (tex4x4_quality_merge); texels take their nearest shown
//   colour.
// - Should the result show the picture worse than the exact conversion, the
//   exact conversion's result is kept.
//
// False where the exact conversion fails.  `threads` as
// CDefaultColorProcessor::SetThreadCount takes it; the result is the same for
// any number.
bool ConvertToTex4x4Refined(CTexture* texture, const CDefaultColorProcessor::tConvertFactor& factor,
                            unsigned threads);

}  // namespace Orbim
