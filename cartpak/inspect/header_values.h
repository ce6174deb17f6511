// A header field's value as the inspector shows it: text and digests as
// they are, numbers in hexadecimal and decimal, codes and flags by name, the
// CRCs with the value the image's bytes give.
#pragma once

#include <cstdint>
#include <string>

#include "inspect/header_fields.h"
#include "inspect/rom_image.h"

struct CrcValue {
  bool known;  // false when the bytes it covers are not in the image
  std::uint16_t computed;
};

// The value of a CRC field (the header CRC or the secure area CRC) as the
// image's bytes give it.
CrcValue ComputedCrc(RomImage& image, const FieldInfo& info);
// A text field without its padding zeros.
std::string TextOf(const RomHeaderImage& header, HeaderField field);
// Two hexadecimal digits per byte of the field.
std::string HexOf(const RomHeaderImage& header, HeaderField field);
// The field decoded for reading, as `cartinfo header` prints it.
std::string DecodedField(RomImage& image, const FieldInfo& info);
