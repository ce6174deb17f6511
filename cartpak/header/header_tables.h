// The name tables and limits behind the header filling: ROM sizes, the ROM
// speed type row, the WRAM mapping rows, access levels, card regions with the
// rating organisations each may hold, the ages each organisation defines and
// the module size limits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

constexpr int kRomSizeIndex2G = 11;  // smallest ROM size that allows cached ROM reads

// The RomSize name of a capacity code ("1M" .. "32G"; "?" beyond them).
const char* RomSizeName(std::uint8_t index);
// Position of an exact RomSize name ("1M" .. "32G"), or nullopt.
std::optional<std::uint8_t> RomSizeIndex(const std::string& name);
// Every RomSize name, smallest first ("1M, 2M, ..."), for the messages.
std::string RomSizeNames();

// The card timing row of the "1TROM" speed type, merged under kRomControlKeep.
struct RomSpeedRow {
  std::uint32_t romControlNormal;
  std::uint32_t romControlSecure;
  std::uint16_t secureAreaDelay;
};
constexpr std::uint32_t kRomControlKeep = 0xF7C0E000;
constexpr RomSpeedRow kOneTimeRomSpeed{0x00010657, 0x081808F8, 0x0D7E};
constexpr std::int32_t kOneTimeRomSpeedIndex = 0;

// The 48 bytes of an exact WramMapping name, or nullopt.
constexpr std::size_t kWramMappingSize = 48;
using WramMappingRow = std::array<std::uint8_t, kWramMappingSize>;
std::optional<WramMappingRow> WramMappingByName(const std::string& name);
std::string WramMappingNames();

// An access level name matched without regard to case ("None", "Read", "Write", "ReadWrite").
std::string AccessLevelNames();
struct AccessLevel {
  bool read;
  bool write;
};
std::optional<AccessLevel> AccessLevelByName(const std::string& name);

// Card region codes that the checks name.
constexpr std::uint32_t kCardRegionChina = 16;
constexpr std::uint32_t kCardRegionKorea = 32;
constexpr std::uint32_t kCardRegionAll = 0xFFFFFFFF;

// Rating organisations that may exist in a card region (bit n = organisation n).
std::uint16_t RegionRatingMask(std::uint32_t cardRegion);
// Whether organisation `ogn` (0-15) defines the age (0-31).
bool RatingAgeAllowed(int ogn, std::uint32_t age);
// The ages an organisation defines ("0, 3, 7"), for the messages.
std::string RatingAges(int ogn);

// Largest size of each static module that the handheld can boot.
constexpr std::uint32_t kMaxArm9StaticSize = 0x27C000;
constexpr std::uint32_t kMaxArm7StaticSize = 0x40000;
constexpr std::uint32_t kMaxArm9LtdStaticSize = 0x280000;
constexpr std::uint32_t kMaxArm7LtdStaticSize = 0xFC000;
// Main RAM below this address is reserved by the system.
constexpr std::int32_t kMinArm9RamAddress = 0x2004000;
