// make_side_files: writes the binary files that minimal.rsf names, so that a
// first title builds before its real programs exist.
//
//     make_side_files DIR
//
// Your own build produces most of these files (the linker writes the static
// modules and their overlay definitions); this program shows what cartpak
// expects of each and makes stand-ins of the right shape.  The contents are
// filler: the image builds and passes every check of cartpak, but it is no
// program that runs.
//
// Every number is little-endian.  The files, relative to DIR:
//
//   bin/arm9.sbin       ARM9 static module (below), 0x800 bytes of code
//   bin/arm9_defs.sbin  ARM9 overlay definitions (below), no overlays
//   bin/arm7.sbin       ARM7 static module
//   bin/arm7_defs.sbin  ARM7 overlay definitions
//   ltd/arm9i.sbin      ARM9 limited static module (the extended area)
//   ltd/arm9i_defs.sbin its overlay definitions
//   ltd/arm7i.sbin      ARM7 limited static module
//   ltd/arm7i_defs.sbin its overlay definitions
//   ltd_header.bin      the limited header: exactly 0x3000 bytes
//   banner.bnr          the banner: exactly 9152 bytes
//
// Overlay definitions file: four 32-bit words about the static module (its
// RAM address, its entry address, its size in bytes without the footer, and
// one more address copied into the header), then the overlay file names, each
// ended by a 0 byte, and one more 0 byte that ends the list.  A program without
// overlays still needs the file: the four words and the closing 0 byte.  The
// ARM9 RAM address must be 0x02004000 or above.
//
// Static module: the module bytes, then a footer of four 32-bit words:
// 0xDEC00621, the offset of the module parameter record in the file, 0, and
// the offset of the limited module parameter record (0 when there is none).
// The module parameter record is nine words: words 4 and 5 are the RAM
// address where the module's zero-initialised data ends and the end of its
// compressed data (0: not compressed); words 7 and 8 are 0xDEC00621 and
// 0x2106C0DE.  The limited record has 0xDEC01463 and 0x6314C0DE as words 4
// and 5.  A module without a footer still builds; its header fields for the
// records stay 0 and the memory footprint check does not run.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kFooterMagic = 0xDEC00621;
constexpr std::uint32_t kRecordMagic[2] = {0xDEC00621, 0x2106C0DE};
constexpr std::uint32_t kLimitedRecordMagic[2] = {0xDEC01463, 0x6314C0DE};
constexpr std::uint32_t kRecordOffset = 0x100;         // module parameter record
constexpr std::uint32_t kLimitedRecordOffset = 0x180;  // limited record (ARM9 only)
constexpr std::uint32_t kModuleSize = 0x800;
constexpr std::uint32_t kZeroDataSize = 0x400;         // zero-initialised data after the code
constexpr std::uint32_t kLimitedHeaderSize = 0x3000;
constexpr std::uint32_t kBannerSize = 9152;

// One static module: where it runs, and whether it carries the limited record.
struct Module {
  const char* file;
  const char* defsFile;
  std::uint32_t ramAddress;
  bool limitedRecord;
};

// The ARM7 module must start in memory after the end of the ARM9 module's data.
constexpr Module kModules[] = {
    {"bin/arm9.sbin", "bin/arm9_defs.sbin", 0x02004000, true},
    {"bin/arm7.sbin", "bin/arm7_defs.sbin", 0x02380000, false},
    {"ltd/arm9i.sbin", "ltd/arm9i_defs.sbin", 0x02400000, false},
    {"ltd/arm7i.sbin", "ltd/arm7i_defs.sbin", 0x02E80000, false},
};

void SetWord(Bytes& bytes, std::size_t at, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

void AddWord(Bytes& bytes, std::uint32_t word) {
  bytes.resize(bytes.size() + 4);
  SetWord(bytes, bytes.size() - 4, word);
}

// Filler that differs from file to file, so the files are easy to tell apart
// in an image.
Bytes Filler(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
  return bytes;
}

Bytes StaticModule(const Module& m, std::uint8_t first) {
  Bytes bytes = Filler(kModuleSize, first);
  SetWord(bytes, kRecordOffset + 0x10, m.ramAddress + kModuleSize + kZeroDataSize);
  SetWord(bytes, kRecordOffset + 0x14, 0);
  SetWord(bytes, kRecordOffset + 0x1C, kRecordMagic[0]);
  SetWord(bytes, kRecordOffset + 0x20, kRecordMagic[1]);
  if (m.limitedRecord) {
    SetWord(bytes, kLimitedRecordOffset + 0x10, kLimitedRecordMagic[0]);
    SetWord(bytes, kLimitedRecordOffset + 0x14, kLimitedRecordMagic[1]);
  }
  AddWord(bytes, kFooterMagic);
  AddWord(bytes, kRecordOffset);
  AddWord(bytes, 0);
  AddWord(bytes, m.limitedRecord ? kLimitedRecordOffset : 0);
  return bytes;
}

Bytes OverlayDefinitions(const Module& m) {
  Bytes bytes;
  AddWord(bytes, m.ramAddress);               // RAM address
  AddWord(bytes, m.ramAddress);               // entry address
  AddWord(bytes, kModuleSize);                // module size without the footer
  AddWord(bytes, m.ramAddress + kModuleSize); // copied into the header
  bytes.push_back(0);                         // no overlay names
  return bytes;
}

bool Write(const std::filesystem::path& path, const Bytes& bytes) {
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (out) return true;
  std::fprintf(stderr, "make_side_files: can't write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_side_files DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  bool ok = true;
  std::uint8_t first = 0x10;
  for (const Module& m : kModules) {
    ok = Write(dir / m.file, StaticModule(m, first)) && ok;
    ok = Write(dir / m.defsFile, OverlayDefinitions(m)) && ok;
    first += 0x20;
  }
  ok = Write(dir / "ltd_header.bin", Filler(kLimitedHeaderSize, 0x90)) && ok;
  ok = Write(dir / "banner.bnr", Filler(kBannerSize, 0xB0)) && ok;
  return ok ? 0 : 1;
}
