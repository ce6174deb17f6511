// How far a shown texture is from the picture it came from.
#pragma once

#include "orbim/orbim.h"
#include "png_io.h"

namespace orbimconv {

// Peak signal-to-noise ratios, in dB, of the shown texture against the input
// picture over the picture's area (padding and alignment are not compared);
// infinity where they are equal.  The colour is compared only where both show
// something (alpha above 0), since the colour under alpha 0 is never seen; a
// texel that became transparent counts in the alpha figure.
struct Psnr {
    double rgb, alpha;
};
Psnr ComparePictures(const Picture& input, const Orbim::DecodedPicture& shown);

// The shown texture as a picture, for the preview file.
Picture ToPicture(const Orbim::DecodedPicture& shown);

}  // namespace orbimconv
