// Times the conversion of 1024 x 1024 pictures to each palette type.
//
// Two pictures bracket what callers convert: noise, where almost every texel
// has a colour of its own, and a smooth gradient, where colours repeat in runs.
// Each conversion starts from a fresh copy of the direct texture and is timed
// alone; the copy is made before the clock starts (target: under 0.5 s each).
// Then a 2048 x 2048 picture of each kind is converted to palette256 in a
// child process of its own, which reports the peak resident memory the
// conversion adds above the picture, per texel (target: at most 10 bytes).
// Run it by hand:
//     cmake --build build --target orbim_palette_bench && build/bin/orbim_palette_bench

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "orbim/orbim.h"

using Orbim::CTexture;

namespace {

constexpr unsigned short kSide = 1024;
constexpr unsigned short kMemorySide = 2048;

struct Picture {
    const char* name;
    CTexture texture;
};

CTexture EmptyDirect(unsigned short side)
{
    CTexture texture;
    texture.GetDirectColorImage().Create(side, side, 0, 0, 0);
    texture.GetAlphaImage().Create(side, side, 255);
    texture.SetType(CTexture::TYPE_DIRECT);
    return texture;
}

CTexture Noise(unsigned short side)
{
    CTexture texture = EmptyDirect(side);
    std::mt19937 random(12345);
    for (unsigned short y = 0; y < side; ++y) {
        for (unsigned short x = 0; x < side; ++x) {
            const unsigned int v = random();
            texture.GetDirectColorImage().SetValue(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, x, y);
        }
    }
    return texture;
}

CTexture Gradient(unsigned short side)
{
    CTexture texture = EmptyDirect(side);
    for (unsigned short y = 0; y < side; ++y) {
        for (unsigned short x = 0; x < side; ++x) {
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

long PeakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Bytes per texel that converting the picture to palette256 adds to the peak
// resident memory, measured in a child so no earlier conversion's peak counts;
// negative when the child fails.
double ExtraPeakPerTexel(CTexture (*make)(unsigned short))
{
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        CTexture texture = make(kMemorySide);
        const long before = PeakKiB();
        const bool ok = texture.Convert(CTexture::TYPE_PALETTE256);
        const double perTexel = ok ? (PeakKiB() - before) * 1024.0 / (double(kMemorySide) * kMemorySide) : -1;
        _exit(write(channel[1], &perTexel, sizeof perTexel) == sizeof perTexel ? 0 : 1);
    }
    close(channel[1]);
    double perTexel = -1;
    if (read(channel[0], &perTexel, sizeof perTexel) != sizeof perTexel) perTexel = -1;
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return perTexel;
}

}  // namespace

int main()
{
    Picture pictures[] = {{"noise", Noise(kSide)}, {"gradient", Gradient(kSide)}};
    std::printf("%-10s %-11s %8s %8s\n", "picture", "type", "seconds", "colours");
    for (const Picture& picture : pictures) {
        for (const Target& target : kTargets) {
            unsigned int colours = 0;
            const double seconds = TimeConversion(picture.texture, target.type, &colours);
            std::printf("%-10s %-11s %8.3f %8u\n", picture.name, target.name, seconds, colours);
        }
    }
    std::printf("\npalette256 at %u x %u, extra peak memory per texel (target <= 10 bytes):\n", kMemorySide,
                kMemorySide);
    std::printf("  noise    %6.2f bytes\n", ExtraPeakPerTexel(Noise));
    std::printf("  gradient %6.2f bytes\n", ExtraPeakPerTexel(Gradient));
    return 0;
}
