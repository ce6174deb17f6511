// A small finished image as the image phase leaves it, for the finishing
// steps and modify mode: header, ARM9 static module, name table and
// allocation table, four files, ARM7 static module, the digest region with its
// pre-filled tables, and the two limited modules in the extended area.
//
//   0x0000 header          0x8400 name table      0x8500 allocation table
//   0x4000 ARM9 (0x4400)   0x8600 files           0x8800 ARM7 (0x400)
//   0x8C00 digest1 table   0x9000 digest2 table   0x9400 ARM9i (0x1400)
//   0xA800 ARM7i (0x800)   0xB000 end
//
// Files: "a.bin" (id 0), "data/" with "a.bin" (id 2) and "y.bin" (id 3), and
// "x.bin" (id 1) behind the directory record in the root.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "header/rom_header.h"
#include "image/tests/image_test_util.h"

namespace synthetic {
constexpr std::uint32_t kArm9 = 0x4000, kArm9Size = 0x4400;
constexpr std::uint32_t kFnt = 0x8400, kFat = 0x8500, kFileCount = 4;
constexpr std::uint32_t kArm7 = 0x8800, kArm7Size = 0x400;
constexpr std::uint32_t kBlock = 1024, kGroup = 4;
constexpr std::uint32_t kMrdSize = 0x8C00 - kArm9;
constexpr std::uint32_t kTable1 = 0x8C00, kEntries = 26, kTable1Size = 20 * 28;
constexpr std::uint32_t kTable2 = 0x9000, kTable2Size = 20 * 7;
constexpr std::uint32_t kZeb = 0x9400, kZebSize = 0xB000 - kZeb;
constexpr std::uint32_t kArm9i = 0x9400, kArm9iSize = 0x1400;
constexpr std::uint32_t kArm7i = 0xA800, kArm7iSize = 0x800;
constexpr std::uint32_t kImageSize = 0xB000;

struct File {
  std::uint32_t start, size;
};
constexpr File kFiles[kFileCount] = {{0x8600, 0x10}, {0x8610, 0x20}, {0x8630, 0x30}, {0x8660, 0x8}};

inline std::string NameTable() {
  std::string names(16, '\0');
  std::string root = std::string("\x05" "a.bin") + "\x84" "data" + std::string("\x01\xF0", 2) +
                     "\x05" "x.bin" + std::string(1, '\0');
  std::string data = std::string("\x05" "a.bin") + "\x05" "y.bin" + std::string(1, '\0');
  PutWord(names, 0, 16);
  PutWord(names, 4, 0x00020000);  // first file id 0, two directories
  PutWord(names, 8, std::uint32_t(16 + root.size()));
  PutWord(names, 12, 0xF0000002);  // first file id 2, parent the root
  return names + root + data;
}

// card: encryption area 1 is the ARM9 limited module; nand: both modules.
inline std::string Image(bool nand = false) {
  std::string image = Bytes(kImageSize, 0x41);
  std::string header = Bytes(kRomHeaderSize, 0x17);
  std::memcpy(&header[0], "SYNTHETIC   TEST01", 18);
  header[hdr::platformCode.offset] = 0x03;
  header[hdr::featureFlags.offset] = 0x03;
  const std::pair<std::uint32_t, std::uint32_t> words[] = {
      {hdr::arm9RomOffset.offset, kArm9}, {hdr::arm9Size.offset, kArm9Size}, {hdr::arm7RomOffset.offset, kArm7},
      {hdr::arm7Size.offset, kArm7Size}, {hdr::fntOffset.offset, kFnt}, {hdr::fatOffset.offset, kFat},
      {hdr::bannerOffset.offset, 0}, {hdr::bannerSize.offset, 0}, {hdr::arm9iRomOffset.offset, kArm9i},
      {hdr::arm9iSize.offset, kArm9iSize}, {hdr::arm7iRomOffset.offset, kArm7i}, {hdr::arm7iSize.offset, kArm7iSize},
      {hdr::mrdDigestAreaOffset.offset, kArm9}, {hdr::mrdDigestAreaSize.offset, kMrdSize},
      {hdr::zebDigestAreaOffset.offset, kZeb}, {hdr::zebDigestAreaSize.offset, kZebSize},
      {hdr::digest1TableOffset.offset, kTable1}, {hdr::digest1TableSize.offset, kTable1Size},
      {hdr::digest2TableOffset.offset, kTable2}, {hdr::digest2TableSize.offset, kTable2Size},
      {hdr::digest1BlockSize.offset, kBlock}, {hdr::digest2CoveredDigest1Num.offset, kGroup},
      {hdr::encArea1Offset.offset, kArm9i}, {hdr::encArea1Size.offset, kArm9iSize},
      {hdr::encArea2Offset.offset, nand ? kArm7i : 0}, {hdr::encArea2Size.offset, nand ? kArm7iSize : 0},
      {hdr::titleIdHi.offset, nand ? 4u : 0u}};
  for (auto [offset, value] : words) PutWord(header, offset, value);
  image.replace(0, header.size(), header);
  std::string names = NameTable();
  image.replace(kFnt, names.size(), names);
  for (std::uint32_t id = 0; id < kFileCount; ++id) {
    PutWord(image, kFat + id * 8, kFiles[id].start);
    PutWord(image, kFat + id * 8 + 4, kFiles[id].start + kFiles[id].size);
  }
  // The digest region as the image writer fills it.
  image.replace(kTable1, 0x9400 - kTable1, std::string(0x9400 - kTable1, '\xFF'));
  image.replace(kTable1 + 20 * kEntries, kTable1Size - 20 * kEntries,
                std::string(kTable1Size - 20 * kEntries, '\0'));
  return image;
}
}  // namespace synthetic
