// Byte and string services shared by the steps: slash conversion, the power of
// two test, searching a byte string inside a buffer, and the CRC-16 of the ROM
// header and the secure area.
//
// The CRC works four bits at a time with a sixteen-entry table, low nibble
// first; that gives the same values as the bitwise reflected CRC with
// polynomial 0xA001 (the MODBUS CRC when started at 0xFFFF).
#include "bytes.h"

#include <algorithm>
#include <array>
#include <functional>

namespace {
constexpr std::uint16_t kCrc16Polynomial = 0xA001;

// The CRC of each nibble value, shifted through four reflected steps.
constexpr std::array<std::uint16_t, 16> MakeNibbleTable() {
  std::array<std::uint16_t, 16> table{};
  for (unsigned nibble = 0; nibble < 16; ++nibble) {
    unsigned crc = nibble;
    for (int bit = 0; bit < 4; ++bit) crc = (crc & 1) ? (crc >> 1) ^ kCrc16Polynomial : crc >> 1;
    table[nibble] = static_cast<std::uint16_t>(crc);
  }
  return table;
}
constexpr std::array<std::uint16_t, 16> kCrc16NibbleTable = MakeNibbleTable();

std::uint16_t Crc16Nibble(std::uint16_t crc, unsigned nibble) {
  return static_cast<std::uint16_t>((crc >> 4) ^ kCrc16NibbleTable[crc & 15] ^
                                    kCrc16NibbleTable[nibble & 15]);
}
}  // namespace

char* SlashesInPlace(char* text) {
  std::replace(text, text + std::char_traits<char>::length(text), '\\', '/');
  return text;
}

bool IsPowerOfTwo(std::uint64_t n) { return n != 0 && (n & (n - 1)) == 0; }

long long FindBytes(const void* haystack, std::size_t size, const void* needle, std::size_t length) {
  if (length > size) return -1;
  const auto* first = static_cast<const unsigned char*>(haystack);
  const auto* pattern = static_cast<const unsigned char*>(needle);
  // Boyer-Moore-Horspool keeps long searches in large images linear in practice.
  const std::boyer_moore_horspool_searcher searcher(pattern, pattern + length);
  const auto* found = std::search(first, first + size, searcher);
  if (found == first + size && length != 0) return -1;
  return found - first;
}

std::uint16_t Crc16(std::uint16_t initial, const void* bytes, std::size_t count) {
  std::uint16_t crc = initial;
  const auto* data = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    crc = Crc16Nibble(crc, data[i]);
    crc = Crc16Nibble(crc, data[i] >> 4);
  }
  return crc;
}
