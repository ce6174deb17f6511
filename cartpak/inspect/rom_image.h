// One way to open an image for inspection: the file, opened read-only, and
// its header as far as the file holds it.
#pragma once

#include <cstdint>
#include <string>

#include "header/rom_header.h"
#include "base/checked_file.h"

struct RomImage {
  std::string path;
  CheckedFile file;
  // The first 0x4000 bytes, or the 0x3B8 bytes of the short form when the
  // file is shorter than a full header.
  RomHeaderImage header;

  std::uint32_t word(HeaderField field) const { return header.get(field); }
  // True when [offset, offset + size) lies inside the file.
  bool Holds(std::uint64_t offset, std::uint64_t size) const { return file.Contains(offset, size); }
};

// False after a message naming the file: it cannot be opened, or it is too
// short for a header.
bool OpenRomImage(const std::string& path, RomImage& image);
