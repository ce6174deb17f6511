// Converts a generated 64 x 32 picture with a soft-edged transparent hole to
// every texture type, asks for the block sizes, writes the three blocks and
// prints what it wrote.  Exits 0 only when every type converts and writes.
#include <cstdio>
#include <vector>

#include "orbim/orbim.h"

using Orbim::CTexture;

namespace {

constexpr unsigned short kWidth = 64, kHeight = 32;

// Fills colour and alpha separately. The largest colour values are 63 * 4 = 252, 31 * 8 = 248 and
// (x ^ y) * 4 = 252, so no cast to unsigned char loses bits.
CTexture MakePicture() {
  CTexture texture;
  texture.GetDirectColorImage().Create(kWidth, kHeight, 0, 0, 0);
  texture.GetAlphaImage().Create(kWidth, kHeight, 255);
  for (unsigned short y = 0; y < kHeight; ++y)
    for (unsigned short x = 0; x < kWidth; ++x) {
      texture.GetDirectColorImage().SetValue(static_cast<unsigned char>(x * 4), static_cast<unsigned char>(y * 8),
                                             static_cast<unsigned char>((x ^ y) * 4), x, y);
      // Squared distance from the hole's centre at (20, 16). Pixels nearer than 8 get alpha d2 *
      // 4: 0 at the centre, 244 at (25, 22) where d2 is 25 + 36 = 61. The rest keep 255, and the
      // limit of 64 keeps the product within a byte.
      const int dx = x - 20, dy = y - 16, d2 = dx * dx + dy * dy;
      if (d2 < 64) texture.GetAlphaImage().SetValue(static_cast<unsigned char>(d2 * 4), x, y);
    }
  texture.SetType(CTexture::TYPE_DIRECT);
  return texture;
}

// A checksum to tell runs apart: every byte of the blocks, position-weighted.
unsigned long Checksum(const std::vector<unsigned char>& bytes) {
  unsigned long sum = 0;
  // Multiplying before adding makes order count: bytes 1, 2 give 33, while 2, 1 give 63. Overflow
  // wraps, as unsigned arithmetic does, and an empty block gives 0.
  for (size_t i = 0; i < bytes.size(); ++i) sum = sum * 31 + bytes[i];
  return sum;
}

bool ConvertAndWrite(CTexture::tType type, const char* name) {
  // Each type starts from a fresh picture, so no conversion builds on the result of an earlier
  // one.
  CTexture texture = MakePicture();
  if (!texture.Convert(type)) {
    std::fprintf(stderr, "%s: conversion failed\n", name);
    return false;
  }
  const Orbim::CXtf xtf;
  // Left unset here and read only after the size query succeeds.
  unsigned int texelBytes, paletteBytes, indexBytes;
  if (!xtf.GetDataByteSize(&texelBytes, &paletteBytes, &indexBytes, &texture, true)) {
    std::fprintf(stderr, "%s: no block sizes\n", name);
    return false;
  }
  std::vector<unsigned char> texel(texelBytes), palette(paletteBytes), index(indexBytes);
  // Only borrows the vectors' storage, so they must outlive the write and keep their size.
  Orbim::CXtf::tMemory memory = {texel.data(), texelBytes, palette.data(), paletteBytes,
                                 index.data(), indexBytes};
  // Passes the same final flag as the size query, so the blocks are written under the setting they
  // were sized for.
  if (!xtf.Write(&memory, &texture, true)) {
    std::fprintf(stderr, "%s: write failed\n", name);
    return false;
  }
  std::printf("%-11s texel %5u  palette %4u  index %3u  checksum %016lx\n", name, texelBytes, paletteBytes,
              indexBytes, Checksum(texel) ^ Checksum(palette) ^ Checksum(index));
  return true;
}

}  // namespace

// Types are converted independently, and one failure is enough for exit status 1.
int main() {
  const struct {
    CTexture::tType type;
    const char* name;
  } types[] = {
      {CTexture::TYPE_PALETTE4, "palette4"},     {CTexture::TYPE_A5I3, "a5i3"},
      {CTexture::TYPE_PALETTE16, "palette16"},   {CTexture::TYPE_A3I5, "a3i5"},
      {CTexture::TYPE_PALETTE256, "palette256"}, {CTexture::TYPE_TEX4X4, "tex4x4"},
      {CTexture::TYPE_DIRECT, "direct"},
  };
  bool ok = true;
  // The call stands left of && so that it still runs after an earlier type has failed; the other
  // order would skip the remaining types.
  for (const auto& t : types) ok = ConvertAndWrite(t.type, t.name) && ok;
  return ok ? 0 : 1;
}
