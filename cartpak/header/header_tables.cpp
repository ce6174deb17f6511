// The tables of the header filling, written as they are documented so that a
// row can be checked by eye: the WRAM mapping rows in particular are kept as
// their bytes in file order, in groups of four, and decoded when looked up.
#include "header/header_tables.h"

#include <strings.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string_view>

#include "romspec/property_block.h"

namespace {
// Constant tables are searched from the top, and the first match turns a name or code into an
// index, a row of bytes or a bit mask. What is not in a table gives an empty optional, 0, false or
// "?", and reporting it is left to the caller. ROM size and WRAM mapping names must match exactly,
// access level names in upper or lower case. The position in the ROM size list is the capacity
// code, so its order must be kept.
constexpr const char* kRomSizeNames[] = {"1M",  "2M",  "4M", "8M", "16M", "32M", "64M", "128M",
                                         "256M", "512M", "1G", "2G", "4G",  "8G",  "16G", "32G"};

struct WramMappingEntry {
  const char* name;
  const char* bytes;  // 48 bytes in hex, in file order: bytes 0-31 (to 0x180), then 32-47 (to 0x1A0)
};
// The text is in byte order, not in words: the group 8185898d becomes the little-endian word
// 0x8d898581 in the header.
constexpr WramMappingEntry kWramMappings[] = {
    {"MAP1", "00000000 11111111 22222222 33333333 44444444 55555555 66666666 77777777 "
             "33221100 77665544 bbaa9988 ffeeddcc"},
    {"MAP2", "88888888 99999999 aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee ffffffff "
             "67452301 efcdab89 98badcfe 10325476"},
    {"MAP2_TS_HYB", "8185898d 8084888c 9094989c 8084888c 9094989c 00000000 4037c007 00374007 "
                    "00304000 4037c007 00374007 0f000003"},
    {"MAP2_TS_LTD", "8185898d 8084888c 9094989c 8084888c 9094989c 00000000 4037c007 00374007 "
                    "c0370008 4037c007 00374007 0f000003"},
    {"MAP3_TS_HYB", "8185898d 8084888c 9094989c 8084888c 9094989c 00000000 40378007 0037c007 "
                    "00304000 40378007 0037c007 0f000003"},
    {"MAP3_TS_LTD", "8185898d 8084888c 9094989c 8084888c 9094989c 00000000 40378007 0037c007 "
                    "c0370008 40378007 0037c007 0f000000"},
    {"MAP_TS_SCR", "8185898d 8185898d 9195999d 8185898d 9195999d 00000000 00000000 00000000 "
                   "c0370008 8037c007 40378007 0fffff00"},
    {"MAP4_TS_LTD", "8185898d 8185898d 9195999d 8185898d 9195999d 00000000 00000000 00000000 "
                    "c0370008 8037c007 40378007 0fffff03"},
};

struct AccessLevelEntry {
  const char* name;
  AccessLevel level;
};
constexpr AccessLevelEntry kAccessLevels[] = {
    {"None", {false, false}}, {"Read", {true, false}}, {"Write", {false, true}}, {"ReadWrite", {true, true}}};

struct RegionMaskEntry {
  std::uint32_t cardRegion;
  std::uint16_t ratingMask;
};
// A code may join several regions: 10 is 2 + 8, and its mask 0x0102 joins 0x0002 and 0x0100. The
// lookup compares the whole code and does not merge rows, so a combination needs a row of its own.
constexpr RegionMaskEntry kRegionMasks[] = {
    {1, 0x0001},  {2, 0x0002},  {4, 0x00D8},  {8, 0x0100},           {10, 0x0102},
    {12, 0x01D8}, {14, 0x01DA}, {32, 0x0200}, {kCardRegionAll, 0xFFFF},
};

// Each age must be below 32, the width of the mask. Ages({0, 12}) gives 0x1001.
constexpr std::uint32_t Ages(std::initializer_list<int> ages) {
  std::uint32_t bits = 0;
  for (int age : ages) bits |= 1u << age;
  return bits;
}
constexpr std::uint32_t kFreeOnly = Ages({0});
// Ages each rating organisation defines (bit a = age a).
constexpr std::uint32_t kAllowedAges[kOgnCount] = {
    Ages({0, 12, 15, 17, 18}),          Ages({0, 3, 6, 10, 13, 17}), kFreeOnly,
    Ages({0, 6, 12, 16, 18}),           Ages({0, 3, 7, 12, 16, 18}), kFreeOnly,
    Ages({0, 4, 6, 12, 16, 18}),        Ages({0, 3, 4, 7, 8, 12, 15, 16, 18}),
    Ages({0, 7, 14, 15}),               Ages({0, 12, 15, 18}),
    kFreeOnly, kFreeOnly, kFreeOnly, kFreeOnly, kFreeOnly, kFreeOnly,
};

// Expects a valid hex digit and checks nothing, so the rows above must be well formed. OR with
// 0x20 folds upper case: B becomes b, then 11.
int HexDigit(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

WramMappingRow DecodeRow(std::string_view hex) {
  WramMappingRow row{};
  std::size_t n = 0;
  // The loop stops at 48 bytes or when no full pair is left; bytes not reached stay zero. A space
  // is looked for only where a pair would start, so it must not split one.
  for (std::size_t i = 0; i + 1 < hex.size() && n < row.size();) {
    if (hex[i] == ' ') {
      i++;
      continue;
    }
    row[n++] = static_cast<std::uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1]));
    i += 2;
  }
  return row;
}
}  // namespace

const char* RomSizeName(std::uint8_t index) {
  return index < std::size(kRomSizeNames) ? kRomSizeNames[index] : "?";
}

std::optional<std::uint8_t> RomSizeIndex(const std::string& name) {
  auto found = std::find_if(std::begin(kRomSizeNames), std::end(kRomSizeNames),
                            [&](const char* entry) { return name == entry; });
  if (found == std::end(kRomSizeNames)) return std::nullopt;
  // 2G is entry 11, the value of kRomSizeIndex2G.
  return static_cast<std::uint8_t>(found - std::begin(kRomSizeNames));
}

std::string RomSizeNames() {
  std::string names;
  for (const char* name : kRomSizeNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return names;
}

std::string AccessLevelNames() {
  std::string names;
  for (const AccessLevelEntry& entry : kAccessLevels) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

std::string WramMappingNames() {
  std::string names;
  for (const WramMappingEntry& entry : kWramMappings) names += (names.empty() ? "" : ", ") + std::string(entry.name);
  return names;
}

std::string RatingAges(int ogn) {
  std::string ages;
  for (std::uint32_t age = 0; age < 32; ++age)
    if (RatingAgeAllowed(ogn, age)) ages += (ages.empty() ? "" : ", ") + std::to_string(age);
  return ages;
}

std::optional<WramMappingRow> WramMappingByName(const std::string& name) {
  for (const WramMappingEntry& entry : kWramMappings)
    if (name == entry.name) return DecodeRow(entry.bytes);
  return std::nullopt;
}

std::optional<AccessLevel> AccessLevelByName(const std::string& name) {
  for (const AccessLevelEntry& entry : kAccessLevels)
    if (strcasecmp(name.c_str(), entry.name) == 0) return entry.level;
  return std::nullopt;
}

std::uint16_t RegionRatingMask(std::uint32_t cardRegion) {
  for (const RegionMaskEntry& entry : kRegionMasks)
    if (entry.cardRegion == cardRegion) return entry.ratingMask;
  // No row, as for China (16), means that no organisation may exist there.
  return 0;
}

bool RatingAgeAllowed(int ogn, std::uint32_t age) {
  // The age is tested before the shift, because shifting a 32-bit value by 32 or more is
  // undefined. For organisation 0, age 12 passes and 13 does not.
  return ogn >= 0 && ogn < kOgnCount && age < 32 && (kAllowedAges[ogn] >> age & 1);
}
