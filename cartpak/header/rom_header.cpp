// The header image and its services: little-endian field access, the header
// CRC, header slots and the reading and writing of header files.
//
// The image is always exactly the size of the file it came from, so the short
// form cannot grow by accident: a field it does not hold is skipped, never
// written past the end.
#include "header/rom_header.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "base/output_file.h"

namespace {
constexpr const char* kSizeUnmatched = "File size unmatched '%s'";
constexpr std::uint16_t kCrcStart = 0xFFFF;
}  // namespace

std::uint32_t RomHeaderImage::get(HeaderField field) const {
  if (!has(field)) return 0;
  std::uint32_t value = 0;
  for (std::uint32_t i = field.width; i-- > 0;) value = (value << 8) | bytes[field.offset + i];
  return value;
}

void RomHeaderImage::set(HeaderField field, std::uint32_t value) {
  if (!has(field)) return;
  for (std::uint32_t i = 0; i < field.width; i++, value >>= 8)
    bytes[field.offset + i] = static_cast<std::uint8_t>(value);
}

void RomHeaderImage::setBit(HeaderField field, int bit, bool on) {
  std::uint32_t mask = 1u << bit;
  set(field, on ? get(field) | mask : get(field) & ~mask);
}

void RomHeaderImage::setBytes(HeaderField field, const void* source, std::size_t count) {
  if (!has(field)) return;
  const auto* from = static_cast<const std::uint8_t*>(source);
  std::copy(from, from + std::min<std::size_t>(count, field.width), at(field));
}

void UpdateHeaderCrc(RomHeaderImage& header) {
  if (header.size() < kHeaderCrcCovered) return;
  header.set(hdr::headerCrc, Crc16(kCrcStart, header.bytes.data(), kHeaderCrcCovered));
}

bool ReadHeaderTemplate(Diagnostics& diag, const char* path, RomHeaderImage& header) {
  long long size = ReadWholeFile(diag, path, header.bytes);
  if (size < 0) return false;
  if (size != static_cast<long long>(kRomHeaderSize) && size != static_cast<long long>(kRomHeaderShortSize)) {
    error(diag, kSizeUnmatched, path);
    ShowFileOrigin(diag, path);
    return false;
  }
  header.bytes.resize(static_cast<std::size_t>(size));  // drop the terminating zero of the read
  return true;
}

bool WriteHeaderFile(PhaseOutputs& outputs, const char* path, const RomHeaderImage& header) {
  return WriteWholeFile(outputs, path, header.bytes.data(), header.size());
}

long long SecureAreaLength(std::uint32_t arm9RomOffset) {
  constexpr long long kSecureAreaMax = 0x4000;
  return std::min<long long>(kSecureAreaEnd - (long long)arm9RomOffset, kSecureAreaMax);
}
