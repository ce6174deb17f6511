// Running the built cartinfo program on titles the real cartpak builds, and
// reading what the tests compare it with: little-endian words of an image and
// the placed items of a list file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "header/rom_header.h"
#include "run_cartpak.h"
#include "title_builder.h"

inline CartpakResult Cartinfo(const std::string& dir, const std::vector<std::string>& args,
                              const std::vector<std::string>& environment = {}) {
  return RunProgram(CARTINFO_BINARY, dir, args, {environment, "", "cartinfo"});
}

inline std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
}

inline void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

// One placed item of the list file: its range, file id, header slot and ROM
// path ("*" for none).
struct Placed {
  unsigned long start, end, id, slot;
  std::string rom;
};

inline std::vector<Placed> ListFile(const std::string& path) {
  std::vector<Placed> placed;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    Placed p{};
    char host[1025], rom[1025];
    if (std::sscanf(line.c_str(), "F,%lx,%lx,%*x,%lx,%lx,\"%1024[^\"]\",\"%1024[^\"]\"", &p.start, &p.end, &p.id,
                    &p.slot, host, rom) == 6) {
      p.rom = rom;
      placed.push_back(p);
    }
  }
  return placed;
}

// A test on the fixture title (card or NAND), built by cartpak into the
// test's directory as title.srl.
class CartinfoTitleTest : public ::testing::Test {
 protected:
  void Build(bool nand = false) { Build(nand ? fixture::NandTitle() : fixture::GameCardTitle()); }
  void Build(const fixture::Title& title) {
    ASSERT_TRUE(fixture::WriteTitle(title, dir.path()));
    CartpakResult run = RunCartpakBinary(dir.path(), {"title.rsf"});
    ASSERT_EQ(run.status, 0) << run.err;
    rom = dir.Read("title.srl");
    ASSERT_GT(rom.size(), kRomHeaderSize);
  }
  void Put(const std::string& image) { dir.Write("title.srl", image); }
  std::uint32_t Word(HeaderField field) const { return Le32(rom, field.offset); }

  TempDir dir;
  std::string rom;
};
