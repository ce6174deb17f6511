// Times the 4x4-texel conversion of 1024 x 1024 pictures: a smooth gradient
// and random noise (which always outgrows the shared palette and so runs the
// reduction passes), with every colour-picking algorithm, with and without
// palette sharing.  Run by hand: orbim_tex4x4_bench [gradient|noise] [algorithm]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

constexpr unsigned kSide = 1024;
const char* const kAlgorithms[] = {"HILOW", "HILOW_LINEAR", "ROUNDROBIN", "ROUNDROBIN_LINEAR"};

void Paint(CTexture& texture, bool noise) {
  CDirectColorImage& image = texture.GetDirectColorImage();
  image.Create(kSide, kSide, 0, 0, 0);
  texture.GetAlphaImage().Create(kSide, kSide, 255);
  std::mt19937 rng(1);
  for (unsigned y = 0; y < kSide; ++y)
    for (unsigned x = 0; x < kSide; ++x) {
      if (noise)
        image.SetValue(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), x, y);
      else
        image.SetValue(uint8_t(x * 255 / (kSide - 1)), uint8_t(y * 255 / (kSide - 1)),
                       uint8_t((x + y) * 255 / (2 * kSide - 2)), x, y);
    }
  texture.SetType(CTexture::TYPE_DIRECT);
}

double Convert(bool noise, unsigned algorithm, bool share, unsigned* colours) {
  CTexture texture;
  Paint(texture, noise);
  CDefaultColorProcessor processor;
  CDefaultColorProcessor::tConvertFactor factor{};
  factor.algorithm = static_cast<CDefaultColorProcessor::tAlgorithm>(algorithm);
  factor.bSharePalette = share;
  processor.SetConvertFactor(&factor);
  texture.SetColorProcessor(&processor);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = texture.Convert(CTexture::TYPE_TEX4X4);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  *colours = ok ? texture.GetColorPalette().GetNumber() : 0;
  return took.count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const int onlyAlgorithm = argc > 2 ? std::atoi(argv[2]) : -1;
  std::printf("%-9s %-18s %-6s %9s %8s\n", "picture", "algorithm", "share", "seconds", "colours");
  for (bool noise : {false, true}) {
    const char* picture = noise ? "noise" : "gradient";
    if (!only.empty() && only != picture) continue;
    for (unsigned algorithm = 0; algorithm < 4; ++algorithm) {
      if (onlyAlgorithm >= 0 && unsigned(onlyAlgorithm) != algorithm) continue;
      for (bool share : {false, true}) {
        unsigned colours = 0;
        const double seconds = Convert(noise, algorithm, share, &colours);
        std::printf("%-9s %-18s %-6s %9.3f %8u\n", picture, kAlgorithms[algorithm], share ? "yes" : "no",
                    seconds, colours);
        std::fflush(stdout);
      }
    }
  }
  return 0;
}
