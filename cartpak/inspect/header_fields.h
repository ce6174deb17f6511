// The header as the inspector shows it: every field of the header layout by
// its name, in layout order, with the way its value is decoded for reading.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "header/rom_header.h"

enum class FieldKind {
  Text,        // characters, padded with zeros
  Number,      // offsets, sizes, addresses, codes
  Bytes,       // digests, mapping rows, certificate, signature: hexadecimal
  Platform,    // the platform code
  RomSize,     // the capacity code
  Flags,       // a byte of named bits
  CardTiming,  // a card timing word: the speed type it carries
  CardRegion,
  TitleIdHi,
  Ratings,     // one byte per rating organisation
  Crc,         // a CRC with its computed value
};

// The name a reader sees for a bit of a flag field.
struct BitName {
  HeaderBit bit;
  const char* name;
};

struct FieldInfo {
  const char* name;
  HeaderField field;
  FieldKind kind;
  std::span<const BitName> bits;  // FieldKind::Flags
};

// Every header field, in layout order.
std::span<const FieldInfo> HeaderFieldTable();

// The names of the rating organisations 0-15, as a Rating section spells them.
const char* RatingOrganisation(int ogn);
// The name of a card region code, or nullptr.
const char* CardRegionName(std::uint32_t code);

// A capacity code counts in units of 128 KiB: the capacity in bytes is the
// unit shifted left by the code.
constexpr std::uint64_t kCapacityUnit = 0x20000;
// The capacity of a code that names a ROM size ("1M" .. "32G"), or nullopt.
std::optional<std::uint64_t> RomCapacity(std::uint8_t code);
