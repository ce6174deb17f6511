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
// Reflected CRC-16, polynomial 0xA001, no final XOR (callers start at 0xFFFF).
std::uint16_t Crc16(std::uint16_t initial, const void* bytes, std::size_t count);

// up(x, a): x when a <= 1 or x is a multiple of a, else the next multiple of a.
// Alignments need not be powers of two.
inline std::uint32_t AlignUp(std::uint32_t value, std::uint32_t align) {
  if (align <= 1 || value % align == 0) return value;
  return value + (align - value % align);
}
