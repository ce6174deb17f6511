// cartinfo header: every header field by its name, decoded, in layout order.
// The two CRCs are shown with the value computed from the image next to the
// stored one.
//
//   titleName                SAMPLETITLE
//   romSize                  7 (128M: 16777216 bytes)
//   titleFlags               0x81 (CodecMode ZEB, extended title)
//   headerCrc                0x1A2B (computed 0x1A2B, ok)
#include <cstdio>
#include <string>
#include <utility>

#include "format/header_fields.h"
#include "inspect/commands.h"
#include "inspect/header_fields.h"
#include "inspect/header_values.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_image.h"

namespace {
// JSON gets the stored values, not the decoded wording: flags, regions and sizes stay numbers, and
// the ratings become an array indexed by organisation.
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
  // The table loop has already written both stored CRCs as plain numbers under their field names;
  // this object adds the computed values and the verdicts.
  json.Key("crc");
  json.BeginObject();
  for (auto [name, field] : {std::pair{"header", hdr::headerCrc}, std::pair{"secureArea", hdr::secureAreaCrc}}) {
    // ComputedCrc looks only at the field's offset, so an entry made up here with no bit names is
    // enough.
    const FieldInfo info{name, field, FieldKind::Crc, {}};
    CrcValue crc = ComputedCrc(image, info);
    std::uint32_t stored = image.header.get(field);
    json.Key(name);
    json.BeginObject();
    json.Key("stored"), json.Number(stored);
    // When the covered bytes cannot be read, "computed" is left out and "ok" is false, which lets
    // a reader tell this case from a real mismatch.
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
      if (image.header.has(info.field)) std::printf("%-26s %s\n", info.name, DecodedField(image, info).c_str());
  }
  return FlushStandardOutput() ? kInspectOk : kInspectFailed;
}
