// Small images for the image phase tests: a header file, host files and the
// list file lines that place them, written into a temporary directory.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/bytes.h"
#include "image/checked_file.h"

inline std::string Hex(unsigned long value, int width) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*lx", width, value);
  return text;
}

// The modification time the list phase would have written for a file.
inline unsigned long FileTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<std::uint32_t>(st.st_mtime);
}

inline std::string FLine(unsigned long start, unsigned long end, unsigned pad, unsigned long id,
                         unsigned long slot, const std::string& host, unsigned long time) {
  return "F," + Hex(start, 8) + "," + Hex(end, 8) + "," + Hex(pad, 2) + "," + Hex(id, 4) + "," +
         Hex(slot, 4) + ",\"" + host + "\",\"*\"," + Hex(time, 8) + ",4,0\r\n";
}

inline std::string PLine(unsigned long start, unsigned long end, unsigned byte) {
  return "P," + Hex(start, 8) + "," + Hex(end, 8) + "," + Hex(byte, 2) + "\r\n";
}

inline std::string Bytes(std::size_t size, std::uint8_t seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char(seed + i * 7 + (i >> 8));
  return bytes;
}

inline std::uint32_t Word(const std::string& bytes, std::size_t offset) {
  return LoadLe32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset);
}

inline void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  StoreLe32(reinterpret_cast<std::uint8_t*>(bytes.data()) + offset, value);
}

inline std::uint16_t CrcOf(const std::string& bytes, std::size_t offset, std::size_t count) {
  return Crc16(0xFFFF, bytes.data() + offset, count);
}
