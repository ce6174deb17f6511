// Whether a texture's containers agree with each other (internal to the
// library).  A caller can leave them disagreeing through public calls: a type
// relabelled with SetType, one container resized with ChangeNumber or made
// anew at another size.  Every step that reads a container checks it first and
// fails instead of reading outside it.
#pragma once

#include "orbim/color_palette.h"
#include "orbim/image.h"

namespace Orbim::Checks {

inline unsigned int Texels(unsigned short width, unsigned short height)
{
    return static_cast<unsigned int>(width) * height;
}

// An image exists and each of its planes holds its width x height texels.
inline bool Intact(const CAlphaImage& image)
{
    return image.IsAvailable() &&
           image.GetAlphaChannel().GetByteSize() == Texels(image.GetWidth(), image.GetHeight());
}

inline bool Intact(const CColorIndexImage& image)
{
    return image.IsAvailable() &&
           image.GetColorIndexData().GetByteSize() == Texels(image.GetWidth(), image.GetHeight());
}

inline bool Intact(const CDirectColorImage& image)
{
    const unsigned int texels = Texels(image.GetWidth(), image.GetHeight());
    return image.IsAvailable() && image.GetRedChannel().GetByteSize() == texels &&
           image.GetGreenChannel().GetByteSize() == texels &&
           image.GetBlueChannel().GetByteSize() == texels;
}

// A palette's three channels hold the same number of entries.
inline bool Intact(const CColorPalette& palette)
{
    const unsigned int entries = palette.GetNumber();
    return palette.GetGreenChannel().GetByteSize() == entries &&
           palette.GetBlueChannel().GetByteSize() == entries;
}

template <typename A, typename B>
bool SameSize(const A& a, const B& b)
{
    return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// The alpha image a step may read beside a picture: none (the picture counts
// as opaque) or an intact one of the picture's size.
inline bool AlphaAgrees(const CAlphaImage& alpha, const CDirectColorImage& picture)
{
    return !alpha.IsAvailable() || (Intact(alpha) && SameSize(alpha, picture));
}

// An image that is absent, or intact.
template <typename Image>
bool IntactOrAbsent(const Image& image)
{
    return !image.IsAvailable() || Intact(image);
}

}  // namespace Orbim::Checks
