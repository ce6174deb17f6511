// Times the conversion of 1024 x 1024 pictures to each palette type.
//
// Two pictures bracket what callers convert: noise, where almost every texel
// has a colour of its own, and a smooth gradient, where colours repeat in runs.
// Each conversion starts from a fresh copy of the direct texture and is timed
// alone; the copy is made before the clock starts.  Run it by hand:
//     cmake --build build --target orbim_palette_bench && build/bin/orbim_palette_bench

#include <chrono>
#include <cstdio>
#include <random>

#include "orbim/orbim.h"

using Orbim::CTexture;

namespace {

constexpr unsigned short kSide = 1024;

struct Picture {
    const char* name;
    CTexture texture;
};

CTexture EmptyDirect()
{
    CTexture texture;
    texture.GetDirectColorImage().Create(kSide, kSide, 0, 0, 0);
    texture.GetAlphaImage().Create(kSide, kSide, 255);
    texture.SetType(CTexture::TYPE_DIRECT);
    return texture;
}

CTexture Noise()
{
    CTexture texture = EmptyDirect();
    std::mt19937 random(12345);
    for (unsigned short y = 0; y < kSide; ++y) {
        for (unsigned short x = 0; x < kSide; ++x) {
            const unsigned int v = random();
            texture.GetDirectColorImage().SetValue(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, x, y);
        }
    }
    return texture;
}

CTexture Gradient()
{
    CTexture texture = EmptyDirect();
    for (unsigned short y = 0; y < kSide; ++y) {
        for (unsigned short x = 0; x < kSide; ++x) {
            texture.GetDirectColorImage().SetValue(static_cast<unsigned char>(x / 4), static_cast<unsigned char>(y / 4),
                                                   static_cast<unsigned char>((x + y) / 8), x, y);
        }
    }
    return texture;
}

struct Target {
    const char* name;
    CTexture::tType type;
};

const Target kTargets[] = {
    {"palette4", CTexture::TYPE_PALETTE4},   {"a5i3", CTexture::TYPE_A5I3},
    {"palette16", CTexture::TYPE_PALETTE16}, {"a3i5", CTexture::TYPE_A3I5},
    {"palette256", CTexture::TYPE_PALETTE256},
};

double TimeConversion(const CTexture& source, CTexture::tType type, unsigned int* colours)
{
    CTexture texture(source);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = texture.Convert(type);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    *colours = ok ? texture.GetColorPalette().GetNumber() : 0;
    return elapsed.count();
}

}  // namespace

int main()
{
    Picture pictures[] = {{"noise", Noise()}, {"gradient", Gradient()}};
    std::printf("%-10s %-11s %8s %8s\n", "picture", "type", "seconds", "colours");
    for (const Picture& picture : pictures) {
        for (const Target& target : kTargets) {
            unsigned int colours = 0;
            const double seconds = TimeConversion(picture.texture, target.type, &colours);
            std::printf("%-10s %-11s %8.3f %8u\n", picture.name, target.name, seconds, colours);
        }
    }
    return 0;
}
