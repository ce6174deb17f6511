// cartinfo header: every header field by its name, decoded, in layout order.
// The two CRCs are shown with the value computed from the image next to the
// stored one.
//
//   titleName                SAMPLETITLE
//   romSize                  7 (128M: 16777216 bytes)
//   titleFlags               0x81 (CodecMode ZEB, extended title)
//   headerCrc                0x1A2B (computed 0x1A2B, ok)
#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "format/header_fields.h"
#include "header/header_tables.h"
#include "inspect/commands.h"
#include "inspect/header_fields.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_image.h"

namespace {
constexpr std::uint8_t kRatingRated = 0x80;
constexpr std::uint8_t kRatingPending = 0xC0;
constexpr std::uint8_t kRatingAgeMask = 0x1F;

struct CrcValue {
  bool known;  // false when the bytes it covers are not in the image
  std::uint16_t computed;
};

// The value of a CRC field as the image's bytes give it.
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

std::string Decoded(RomImage& image, const FieldInfo& info) {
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

void PrintJsonValue(JsonWriter& json, RomImage& image, const FieldInfo& info) {
  const RomHeaderImage& header = image.header;
  switch (info.kind) {
    case FieldKind::Text: return json.String(TextOf(header, info.field));
    case FieldKind::Bytes: return json.String(HexOf(header, info.field));
    case FieldKind::Ratings:
      json.BeginArray();
      for (std::uint32_t ogn = 0; ogn < info.field.width; ++ogn) json.Number(header.at(info.field)[ogn]);
      return json.EndArray();
    default: return json.Number(header.get(info.field));
  }
}

void PrintJson(RomImage& image) {
  JsonWriter json(stdout);
  json.BeginObject();
  for (const FieldInfo& info : HeaderFieldTable()) {
    if (!image.header.has(info.field)) continue;
    json.Key(info.name);
    PrintJsonValue(json, image, info);
  }
  json.Key("crc");
  json.BeginObject();
  for (auto [name, field] : {std::pair{"header", hdr::headerCrc}, std::pair{"secureArea", hdr::secureAreaCrc}}) {
    const FieldInfo info{name, field, FieldKind::Crc, {}};
    CrcValue crc = ComputedCrc(image, info);
    std::uint32_t stored = image.header.get(field);
    json.Key(name);
    json.BeginObject();
    json.Key("stored"), json.Number(stored);
    if (crc.known) json.Key("computed"), json.Number(crc.computed);
    json.Key("ok"), json.Bool(crc.known && crc.computed == stored);
    json.EndObject();
  }
  json.EndObject();
  json.EndObject();
  json.Finish();
}
}  // namespace

int HeaderCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  if (!OpenRomImage(rom, image)) return kInspectFailed;
  if (options.json) {
    PrintJson(image);
  } else {
    for (const FieldInfo& info : HeaderFieldTable())
      if (image.header.has(info.field)) std::printf("%-26s %s\n", info.name, Decoded(image, info).c_str());
  }
  return std::fflush(stdout) == 0 ? kInspectOk : (complain("standard output: write error"), kInspectFailed);
}
