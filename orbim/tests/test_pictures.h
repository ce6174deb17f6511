// Small pictures and palettes for the Orbim tests.
#pragma once

#include <random>
#include <vector>

#include "orbim/orbim.h"

namespace pictures {

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Entry i receives colours[i], so the order of the list and any repeated colours carry over to the
// palette unchanged; Colours below reads them back in the same order.
inline Orbim::CColorPalette Palette(const std::vector<Rgb>& colours)
{
    Orbim::CColorPalette palette;
    palette.Create(static_cast<unsigned int>(colours.size()), 0, 0, 0);
    unsigned int i = 0;
    for (const Rgb& c : colours) palette.SetValue(c.r, c.g, c.b, i++);
    return palette;
}

inline std::vector<Rgb> Colours(const Orbim::CColorPalette& palette)
{
    std::vector<Rgb> colours(palette.GetNumber());
    for (unsigned int i = 0; i < colours.size(); ++i) {
        palette.GetValue(&colours[i].r, &colours[i].g, &colours[i].b, i);
    }
    return colours;
}

// A direct texture of the given texels (row by row) with an opaque alpha image.
inline Orbim::CTexture DirectTexture(unsigned short width, unsigned short height,
                                     const std::vector<Rgb>& texels)
{
    // Texel i lands in column i % width and row i / width: with width 4, texel 6 goes to (2, 1).
    // Texels left out of a short list stay black, and a list longer than width * height would
    // write outside the image.
    Orbim::CTexture texture;
    texture.GetDirectColorImage().Create(width, height, 0, 0, 0);
    texture.GetAlphaImage().Create(width, height, 255);
    for (unsigned int i = 0; i < texels.size(); ++i) {
        texture.GetDirectColorImage().SetValue(texels[i].r, texels[i].g, texels[i].b,
                                               static_cast<unsigned short>(i % width),
                                               static_cast<unsigned short>(i / width));
    }
    texture.SetType(Orbim::CTexture::TYPE_DIRECT);
    return texture;
}

inline std::vector<Rgb> DirectTexels(const Orbim::CDirectColorImage& image)
{
    std::vector<Rgb> texels(image.GetNumber());
    for (unsigned int i = 0; i < texels.size(); ++i) {
        texels[i] = {image.GetRedChannel()[i], image.GetGreenChannel()[i],
                     image.GetBlueChannel()[i]};
    }
    return texels;
}

// Copies the bytes out, so two states of the same data can be compared after it has changed.
inline std::vector<unsigned char> Plane(const Orbim::CData& data)
{
    return std::vector<unsigned char>(data.GetpData(), data.GetpData() + data.GetByteSize());
}

// Channel values drawn from a few levels, so equal values and equal distances
// are common.
inline unsigned char FewLevels(std::mt19937& random, unsigned int levels)
{
    // Callers must pass at least 1 for `levels`, as a remainder by 0 is undefined. With 3 the
    // result is 0, 7 or 8; above 9 the whole table is used.
    static const unsigned char kLevels[] = {0, 7, 8, 16, 100, 101, 200, 248, 255};
    return kLevels[random() % (levels < 9 ? levels : 9)];
}

}  // namespace pictures
