// The ROM header image: the header as a byte array of 0x4000 bytes (or the
// 0x3B8-byte short form) with access to its named little-endian fields and
// bits (format/header_fields.h), and its CRC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/diagnostics.h"
#include "format/header_fields.h"

// The header held in memory.  Fields beyond the end of a short header do not
// exist in it: reading one gives 0 and writing one changes nothing.
struct RomHeaderImage {
  std::vector<std::uint8_t> bytes;

  std::size_t size() const { return bytes.size(); }
  bool has(HeaderField field) const { return field.offset + field.width <= bytes.size(); }
  // A field of 1, 2 or 4 bytes as a little-endian number.
  std::uint32_t get(HeaderField field) const;
  void set(HeaderField field, std::uint32_t value);
  void setBit(HeaderField field, int bit, bool on);
  void setBit(HeaderBit bit, bool on) { setBit(bit.field, bit.bit, on); }
  bool isSet(HeaderBit bit) const { return get(bit.field) >> bit.bit & 1; }
  // Copies min(count, width) bytes into the field; the rest of it is left as it is.
  void setBytes(HeaderField field, const void* source, std::size_t count);
  std::uint8_t* at(HeaderField field) { return bytes.data() + field.offset; }
  const std::uint8_t* at(HeaderField field) const { return bytes.data() + field.offset; }
};

// The bytes the secure area CRC covers from an ARM9 static module at that ROM
// offset: up to 0x4000, never past ROM offset 0x8000; 0 or less when the
// module lies too far out for a secure area.
long long SecureAreaLength(std::uint32_t arm9RomOffset);
constexpr std::uint32_t kSecureAreaEnd = 0x8000;

// headerCrc = CRC-16 from 0xFFFF over bytes 0x000-0x15D.
void UpdateHeaderCrc(RomHeaderImage& header);

// Reads a header template or header file of 0x4000 or 0x3B8 bytes; false after
// "Can't read '%s'" or "File size unmatched '%s'".
bool ReadHeaderTemplate(Diagnostics& diag, const char* path, RomHeaderImage& header);
class PhaseOutputs;
// Writes the whole header image as a new output of the phase; the result of
// the write.
bool WriteHeaderFile(PhaseOutputs& outputs, const char* path, const RomHeaderImage& header);
