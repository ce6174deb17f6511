// How the inspector shows a header field's value: decoded for reading, with
// the computed value of a CRC beside the stored one.
#include "inspect/header_values.h"

#include <cstdio>
#include <vector>

#include "base/bytes.h"
#include "format/header_fields.h"
#include "header/header_tables.h"
#include "inspect/inspect_messages.h"

CrcValue ComputedCrc(RomImage& image, const FieldInfo& info) {
  if (info.field.offset == hdr::headerCrc.offset)
    return {true, Crc16(0xFFFF, image.header.bytes.data(), kHeaderCrcCovered)};
  long long length = SecureAreaLength(image.word(hdr::arm9RomOffset));
  std::vector<std::uint8_t> area(length > 0 ? std::size_t(length) : 0);
  if (length <= 0 || !image.file.ReadAt(image.word(hdr::arm9RomOffset), area.data(), area.size()))
    return {false, 0};
  return {true, Crc16(0xFFFF, area.data(), area.size())};
}

std::string TextOf(const RomHeaderImage& header, HeaderField field) {
  std::string text(reinterpret_cast<const char*>(header.at(field)), field.width);
  text.erase(text.find_last_not_of('\0') + 1);
  return text;
}

std::string HexOf(const RomHeaderImage& header, HeaderField field) {
  std::string hex;
  char digits[3];
  for (std::uint32_t i = 0; i < field.width; ++i) {
    std::snprintf(digits, sizeof digits, "%02X", header.at(field)[i]);
    hex += digits;
  }
  return hex;
}

namespace {
constexpr std::uint8_t kRatingRated = 0x80;
constexpr std::uint8_t kRatingPending = 0xC0;
constexpr std::uint8_t kRatingAgeMask = 0x1F;

std::string RatingText(std::uint8_t value) {
  if (value == 0) return "not rated";
  if (value == kRatingPending) return "pending";
  if ((value & ~kRatingAgeMask) == kRatingRated)
    return value == kRatingRated ? "free" : "age " + std::to_string(value & kRatingAgeMask);
  char text[32];
  std::snprintf(text, sizeof text, "unknown 0x%02X", value);
  return text;
}

std::string FlagsText(std::uint32_t value, const FieldInfo& info) {
  std::string names;
  for (const BitName& bit : info.bits)
    if (value & bit.bit.mask()) names += (names.empty() ? "" : ", ") + std::string(bit.name);
  return names;
}

// "0x" and two hexadecimal digits per byte of the field.
std::string Hex(std::uint32_t value, std::uint32_t width) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", int(width * 2), value);
  return text;
}

std::string NumberText(std::uint32_t value, std::uint32_t width) {
  return Hex(value, width) + " (" + std::to_string(value) + ")";
}

std::string CardTimingText(std::uint32_t value, bool normal) {
  std::uint32_t row = normal ? kOneTimeRomSpeed.romControlNormal : kOneTimeRomSpeed.romControlSecure;
  bool oneTime = (value & ~kRomControlKeep) == (row & ~kRomControlKeep);
  return Hex(value, 4) + (oneTime ? " (speed type 1TROM)" : " (speed type not known)");
}

std::string TitleIdHiText(std::uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, "0x%08X (publisher %u, %s)", value, value >> 16,
                value & hdr::titleIdNand.mask() ? "Media NAND" : "Media GameCard");
  return text;
}

std::string PlatformText(std::uint32_t value) {
  const char* name = value == 3 ? "ZEB-LTD" : value == 2 ? "ZEB-HYB" : "not an extended platform";
  return Hex(value, 1) + " (" + name + ")";
}
}  // namespace

std::string DecodedField(RomImage& image, const FieldInfo& info) {
  const RomHeaderImage& header = image.header;
  std::uint32_t value = info.field.width <= 4 ? header.get(info.field) : 0;
  switch (info.kind) {
    case FieldKind::Text: return Printable(TextOf(header, info.field));
    case FieldKind::Bytes: return HexOf(header, info.field);
    case FieldKind::Platform: return PlatformText(value);
    case FieldKind::RomSize:
      return std::to_string(value) + " (" + RomSizeName(std::uint8_t(value)) + ": " +
             (value < 32 ? std::to_string(kCapacityUnit << value) : std::string("?")) + " bytes)";
    case FieldKind::Flags: return Hex(value, 1) + " (" + FlagsText(value, info) + ")";
    case FieldKind::CardTiming: return CardTimingText(value, info.field.offset == hdr::romControlNormal.offset);
    case FieldKind::CardRegion: {
      const char* name = CardRegionName(value);
      return Hex(value, 4) + " (" + (name ? name : "not known") + ")";
    }
    case FieldKind::TitleIdHi: return TitleIdHiText(value);
    case FieldKind::Ratings: {
      std::string text;
      for (std::uint32_t ogn = 0; ogn < info.field.width; ++ogn)
        text += std::string(ogn ? ", " : "") + RatingOrganisation(int(ogn)) + " " +
                RatingText(header.at(info.field)[ogn]);
      return text;
    }
    case FieldKind::Crc: {
      CrcValue crc = ComputedCrc(image, info);
      char text[64];
      if (!crc.known) return Hex(value, 2) + " (covered bytes not in the image)";
      std::snprintf(text, sizeof text, "0x%04X (computed 0x%04X, %s)", value, crc.computed,
                    crc.computed == value ? "ok" : "MISMATCH");
      return text;
    }
    case FieldKind::Number: break;
  }
  return NumberText(value, info.field.width);
}

