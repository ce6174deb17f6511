// Times the 4x4-texel conversion of 1024 x 1024 pictures: a smooth gradient
// and random noise (which always outgrows the shared palette and so runs the
// reduction passes), with every colour-picking algorithm, with and without
// palette sharing.  Run by hand: orbim_tex4x4_bench [gradient|noise] [algorithm]
//
// orbim_tex4x4_bench scaling [rounds] times HILOW noise at 1024 x 1024 and
// 2048 x 2048, interleaved, and prints the ratio of the fastest runs: the
// passes should grow with the picture, at most 4.5 x for four times the texels.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "orbim/orbim.h"

using namespace Orbim;

namespace {

constexpr unsigned kSide = 1024;
constexpr double kScalingTarget = 4.5;
const char* const kAlgorithms[] = {"HILOW", "HILOW_LINEAR", "ROUNDROBIN", "ROUNDROBIN_LINEAR"};

void Paint(CTexture& texture, bool noise, unsigned side) {
  CDirectColorImage& image = texture.GetDirectColorImage();
  image.Create(side, side, 0, 0, 0);
  texture.GetAlphaImage().Create(side, side, 255);
  std::mt19937 rng(1);
  for (unsigned y = 0; y < side; ++y)
    for (unsigned x = 0; x < side; ++x) {
      if (noise)
        image.SetValue(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), x, y);
      else
        image.SetValue(uint8_t(x * 255 / (side - 1)), uint8_t(y * 255 / (side - 1)),
                       uint8_t((x + y) * 255 / (2 * side - 2)), x, y);
    }
  texture.SetType(CTexture::TYPE_DIRECT);
}

double Convert(bool noise, unsigned algorithm, bool share, unsigned* colours, unsigned side = kSide) {
  CTexture texture;
  Paint(texture, noise, side);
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

// HILOW noise at 1024 and 2048, with and without sharing, interleaved rounds.
int Scaling(int rounds) {
  std::printf("%-6s %10s %10s %7s %8s\n", "share", "1024 s", "2048 s", "ratio", "target");
  bool met = true;
  for (bool share : {false, true}) {
    double best[2] = {1e9, 1e9};
    unsigned colours = 0;
    for (int round = 0; round < rounds; ++round)
      for (int i = 0; i < 2; ++i)
        best[i] = std::min(best[i], Convert(true, 0, share, &colours, kSide << i));
    const double ratio = best[1] / best[0];
    met = met && ratio <= kScalingTarget;
    std::printf("%-6s %10.3f %10.3f %7.2f %8.1f\n", share ? "yes" : "no", best[0], best[1], ratio,
                kScalingTarget);
  }
  return met ? 0 : 1;
}

int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only == "scaling") return Scaling(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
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
