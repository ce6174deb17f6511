// Small byte and string services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every backslash turned into a slash, in place.
char* SlashesInPlace(char* text);
bool IsPowerOfTwo(std::uint64_t n);
// Offset of the first occurrence of needle in haystack, or -1.
long long FindBytes(const void* haystack, std::size_t size, const void* needle, std::size_t length);

// Little-endian words of headers, tables and modules: the one set of them.
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
inline std::uint16_t LoadLe16(const std::uint8_t* p) {
  return std::uint16_t(p[0] | p[1] << 8);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}
inline void StoreLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

// Reflected CRC-16, polynomial 0xA001, no final XOR (callers start at 0xFFFF).
std::uint16_t Crc16(std::uint16_t initial, const void* bytes, std::size_t count);

// up(x, a): x when a <= 1 or x is a multiple of a, else the next multiple of a.
// Alignments need not be powers of two.
inline std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
  if (align <= 1 || value % align == 0) return value;
  return value + (align - value % align);
}
