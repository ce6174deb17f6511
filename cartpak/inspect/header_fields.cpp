// The header field table of the inspector.  Offsets, widths and bit positions
// come from the header layout itself (hdr::...); this table adds only the
// names a reader sees and how each value is decoded, so the two cannot drift
// apart.
#include "inspect/header_fields.h"

#include <cstring>

#include "header/header_tables.h"

namespace {
// FlagsText walks such a table from front to back, so the order here is the order of the printed
// names. Each mask is tested against the one field that kFields pairs with the table, so a bit
// belongs in the table of the field that stores it.
constexpr BitName kFeatureBits[] = {
    {hdr::signedHeader, "signature"}, {hdr::encryptedModules, "module encryption"}, {hdr::disableDebug, "DisableDebug"}};
// These flags are separate from the cardRegion field, which is decoded through kCardRegions
// further down. Several may be set at once, and each set one is named.
constexpr BitName kRegionBits[] = {{hdr::landingNormalJump, "PermitLandingNormalJump"},
                                   {hdr::landingTmpJump, "PermitLandingTmpJump"},
                                   {hdr::regionKorea, "ForKorea"},
                                   {hdr::regionChina, "ForChina"}};
// The names are printed as they stand and joined with ", ", so a comma inside a name would read as
// two flags.
constexpr BitName kRomFlagBits[] = {{hdr::romCacheRead, "RomCacheRead"},
                                    {hdr::romSpeedDefaulted, "speed type defaulted"},
                                    {hdr::romPulledOutRomId, "RomPulledOutType ROMID"}};
// The access bits are spread over four header fields, each with its own table and its own output
// line. Related bits can lie apart: "SD card access" is here, while "SD read" and "SD write" are
// in the next table.
constexpr BitName kAccess0Bits[] = {{hdr::commonClientKey, "CommonClientKey"},
                                    {hdr::aesSlotB, "HwAESSlotB"},
                                    {hdr::aesSlotC, "HwAESSlotC"},
                                    {hdr::sdCard, "SD card access"},
                                    {hdr::nand, "NANDAccess"},
                                    {hdr::gameCardOn, "GameCardOn"},
                                    {hdr::shared2InUse, "Shared2 file in use"},
                                    {hdr::jpegForLauncher, "HwAESSlotB_SignJPEGForLauncher"}};
// The last entry, "backup read", has its counterpart "backup write" in kAccess2Bits, so a reader
// has to look at both accessControl1 and accessControl2 to see the whole backup access.
constexpr BitName kAccess1Bits[] = {{hdr::gameCardMirda, "GameCardMirdaMode"},
                                    {hdr::sslClientCert, "HwAESSlotA_SSLClientCert"},
                                    {hdr::jpegForUser, "HwAESSlotB_SignJPEGForUser"},
                                    {hdr::photoRead, "photo read"},
                                    {hdr::photoWrite, "photo write"},
                                    {hdr::sdRead, "SD read"},
                                    {hdr::sdWrite, "SD write"},
                                    {hdr::backupRead, "backup read"}};
// Bits of accessControl2 without an entry here still show in its hexadecimal value, but without a
// name.
constexpr BitName kAccess2Bits[] = {{hdr::backupWrite, "backup write"}};
// Not to be confused with "CommonClientKey" in kAccess0Bits: the two are different bits in
// different fields and are reported independently.
constexpr BitName kAccess3Bits[] = {{hdr::commonClientKeyForDebugger, "CommonClientKeyForDebugger"}};
// With only the first and the last of these bits set, the text output lists "CodecMode ZEB,
// extended title", in table order and whatever the bits' positions.
constexpr BitName kTitleBits[] = {{hdr::codecZeb, "CodecMode ZEB"},          {hdr::agreeEula, "AgreeEULA"},
                                  {hdr::subBanner, "SubBannerFile"},         {hdr::wifiIcon, "WiFiConnectionIcon"},
                                  {hdr::wirelessIcon, "MXWirelessIcon"},     {hdr::titleFlagAlwaysSet, "extended title"}};
// Covers the ratingFlags field only. The rating bytes per organisation are in the ratings field,
// which has a kind of its own and uses no bit names.
constexpr BitName kRatingFlagBits[] = {{hdr::ratingUnnecessary, "Unnecessary"}};

using K = FieldKind;
// The order of the rows is the order of the output, both as text and as JSON, and follows the
// header layout; this is why the shared2SizeCode entries stand in two groups. The name is also the
// JSON key, so it must stay unique, and renaming one changes what scripts read. The kind has to
// suit the width: all but Text, Bytes and Ratings are read as one number of at most four bytes.
// The last member matters for Flags alone and is empty elsewhere.
constexpr FieldInfo kFields[] = {
    {"titleName", hdr::titleName, K::Text, {}},
    {"gameCode", hdr::gameCode, K::Text, {}},
    {"makerCode", hdr::makerCode, K::Text, {}},
    {"platformCode", hdr::platformCode, K::Platform, {}},
    {"romType", hdr::romType, K::Number, {}},
    {"romSize", hdr::romSize, K::RomSize, {}},
    {"featureFlags", hdr::featureFlags, K::Flags, kFeatureBits},
    {"regionFlags", hdr::regionFlags, K::Flags, kRegionBits},
    {"romVersion", hdr::romVersion, K::Number, {}},
    {"romFlags", hdr::romFlags, K::Flags, kRomFlagBits},
    {"arm9RomOffset", hdr::arm9RomOffset, K::Number, {}},
    {"arm9EntryAddress", hdr::arm9EntryAddress, K::Number, {}},
    {"arm9RamAddress", hdr::arm9RamAddress, K::Number, {}},
    {"arm9Size", hdr::arm9Size, K::Number, {}},
    {"arm7RomOffset", hdr::arm7RomOffset, K::Number, {}},
    {"arm7EntryAddress", hdr::arm7EntryAddress, K::Number, {}},
    {"arm7RamAddress", hdr::arm7RamAddress, K::Number, {}},
    {"arm7Size", hdr::arm7Size, K::Number, {}},
    {"fntOffset", hdr::fntOffset, K::Number, {}},
    {"fntSize", hdr::fntSize, K::Number, {}},
    {"fatOffset", hdr::fatOffset, K::Number, {}},
    {"fatSize", hdr::fatSize, K::Number, {}},
    {"arm9OverlayOffset", hdr::arm9OverlayOffset, K::Number, {}},
    {"arm9OverlaySize", hdr::arm9OverlaySize, K::Number, {}},
    {"arm7OverlayOffset", hdr::arm7OverlayOffset, K::Number, {}},
    {"arm7OverlaySize", hdr::arm7OverlaySize, K::Number, {}},
    {"romControlNormal", hdr::romControlNormal, K::CardTiming, {}},
    {"romControlSecure", hdr::romControlSecure, K::CardTiming, {}},
    {"bannerOffset", hdr::bannerOffset, K::Number, {}},
    {"secureAreaCrc", hdr::secureAreaCrc, K::Crc, {}},
    {"secureAreaDelay", hdr::secureAreaDelay, K::Number, {}},
    {"arm9DefsWord3", hdr::arm9DefsWord3, K::Number, {}},
    {"arm7DefsWord3", hdr::arm7DefsWord3, K::Number, {}},
    {"mrdUsedSize", hdr::mrdUsedSize, K::Number, {}},
    {"headerSize", hdr::headerSize, K::Number, {}},
    {"arm9ModuleParamOffset", hdr::arm9ModuleParamOffset, K::Number, {}},
    {"arm7ModuleParamOffset", hdr::arm7ModuleParamOffset, K::Number, {}},
    {"normalAreaEnd", hdr::normalAreaEnd, K::Number, {}},
    {"zebAreaStart", hdr::zebAreaStart, K::Number, {}},
    {"headerCrc", hdr::headerCrc, K::Crc, {}},
    {"wramMapping", hdr::wramMapping, K::Bytes, {}},
    {"cardRegion", hdr::cardRegion, K::CardRegion, {}},
    {"accessControl0", hdr::accessControl0, K::Flags, kAccess0Bits},
    {"accessControl1", hdr::accessControl1, K::Flags, kAccess1Bits},
    {"accessControl2", hdr::accessControl2, K::Flags, kAccess2Bits},
    {"accessControl3", hdr::accessControl3, K::Flags, kAccess3Bits},
    {"accessFlags", hdr::accessFlags, K::Number, {}},
    {"titleFlags", hdr::titleFlags, K::Flags, kTitleBits},
    {"arm9iRomOffset", hdr::arm9iRomOffset, K::Number, {}},
    {"arm9iRamAddress", hdr::arm9iRamAddress, K::Number, {}},
    {"arm9iSize", hdr::arm9iSize, K::Number, {}},
    {"arm7iRomOffset", hdr::arm7iRomOffset, K::Number, {}},
    {"arm7iDefsWord1", hdr::arm7iDefsWord1, K::Number, {}},
    {"arm7iRamAddress", hdr::arm7iRamAddress, K::Number, {}},
    {"arm7iSize", hdr::arm7iSize, K::Number, {}},
    {"mrdDigestAreaOffset", hdr::mrdDigestAreaOffset, K::Number, {}},
    {"mrdDigestAreaSize", hdr::mrdDigestAreaSize, K::Number, {}},
    {"zebDigestAreaOffset", hdr::zebDigestAreaOffset, K::Number, {}},
    {"zebDigestAreaSize", hdr::zebDigestAreaSize, K::Number, {}},
    {"digest1TableOffset", hdr::digest1TableOffset, K::Number, {}},
    {"digest1TableSize", hdr::digest1TableSize, K::Number, {}},
    {"digest2TableOffset", hdr::digest2TableOffset, K::Number, {}},
    {"digest2TableSize", hdr::digest2TableSize, K::Number, {}},
    {"digest1BlockSize", hdr::digest1BlockSize, K::Number, {}},
    {"digest2CoveredDigest1Num", hdr::digest2CoveredDigest1Num, K::Number, {}},
    {"bannerSize", hdr::bannerSize, K::Number, {}},
    {"shared2SizeCode[0]", hdr::shared2SizeCode[0], K::Number, {}},
    {"shared2SizeCode[1]", hdr::shared2SizeCode[1], K::Number, {}},
    {"agreeEulaVersion", hdr::agreeEulaVersion, K::Number, {}},
    {"ratingFlags", hdr::ratingFlags, K::Flags, kRatingFlagBits},
    {"romImageSize", hdr::romImageSize, K::Number, {}},
    {"shared2SizeCode[2]", hdr::shared2SizeCode[2], K::Number, {}},
    {"shared2SizeCode[3]", hdr::shared2SizeCode[3], K::Number, {}},
    {"shared2SizeCode[4]", hdr::shared2SizeCode[4], K::Number, {}},
    {"shared2SizeCode[5]", hdr::shared2SizeCode[5], K::Number, {}},
    {"arm9iModuleParamOffset", hdr::arm9iModuleParamOffset, K::Number, {}},
    {"arm7iModuleParamOffset", hdr::arm7iModuleParamOffset, K::Number, {}},
    {"encArea1Offset", hdr::encArea1Offset, K::Number, {}},
    {"encArea1Size", hdr::encArea1Size, K::Number, {}},
    {"encArea2Offset", hdr::encArea2Offset, K::Number, {}},
    {"encArea2Size", hdr::encArea2Size, K::Number, {}},
    {"titleIdLo", hdr::titleIdLo, K::Text, {}},
    {"titleIdHi", hdr::titleIdHi, K::TitleIdHi, {}},
    {"publicSaveDataSize", hdr::publicSaveDataSize, K::Number, {}},
    {"privateSaveDataSize", hdr::privateSaveDataSize, K::Number, {}},
    {"ratings", hdr::ratings, K::Ratings, {}},
    {"arm9StaticDigest", hdr::arm9StaticDigest, K::Bytes, {}},
    {"arm7StaticDigest", hdr::arm7StaticDigest, K::Bytes, {}},
    {"digest2TableDigest", hdr::digest2TableDigest, K::Bytes, {}},
    {"bannerDigest", hdr::bannerDigest, K::Bytes, {}},
    {"arm9iStaticDigest", hdr::arm9iStaticDigest, K::Bytes, {}},
    {"arm7iStaticDigest", hdr::arm7iStaticDigest, K::Bytes, {}},
    {"arm9StaticTailDigest", hdr::arm9StaticTailDigest, K::Bytes, {}},
    {"certificate", hdr::certificate, K::Bytes, {}},
    {"headerSignature", hdr::headerSignature, K::Bytes, {}},
};

// The index is the byte's position in the ratings field, so entries must not be reordered; "Ogn10"
// stands at index 10. With the size fixed at 16, a seventeenth name would not compile, but a
// removed one would leave a null pointer at the end, which RatingOrganisation would hand out.
constexpr const char* kOrganisations[16] = {"CERO",     "ESRB",         "BBFC",     "USK",
                                            "PEGI_GEN", "PEGI_FINLAND", "PEGI_PRT", "PEGI_BBFC",
                                            "AGCB",     "GRB",          "Ogn10",    "Ogn11",
                                            "Ogn12",    "Ogn13",        "Ogn14",    "Ogn15"};

// Pairs one complete cardRegion value with its name; the code is compared as a whole and not as a
// mask.
struct RegionName {
  std::uint32_t code;
  const char* name;
};
// The single regions are powers of two and the combined ones are their sums: 12 is 4 + 8, 10 is 2
// + 8 and 14 is 2 + 4 + 8. Only the sums listed have a name, so 6, America with Europe, is not
// found although both of its parts are.
constexpr RegionName kCardRegions[] = {{1, "Japan"},
                                       {2, "America"},
                                       {4, "Europe"},
                                       {8, "Australia"},
                                       {16, "China"},
                                       {32, "Korea"},
                                       {12, "EuropeAndAustralia"},
                                       {10, "AmericaAndAustralia"},
                                       {14, "AmericaAndEuropeAndAustralia"},
                                       {0xFFFFFFFF, "All"}};
}  // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it and the entries it yields without copying.
std::span<const FieldInfo> HeaderFieldTable() { return kFields; }

// Numbers outside 0 to 15 give "?" instead of reading past the table, so the result can be
// appended to a string without a check as long as all sixteen names are filled in.
const char* RatingOrganisation(int ogn) { return ogn >= 0 && ogn < 16 ? kOrganisations[ogn] : "?"; }

const char* CardRegionName(std::uint32_t code) {
  // The codes are distinct, so the order of the table does not affect the result.
  for (const RegionName& region : kCardRegions)
    if (region.code == code) return region.name;
  // No match is a normal outcome for an unlisted code. The caller has to test for null before
  // using the name; Decoded prints "not known" in that case.
  return nullptr;
}

std::optional<std::uint64_t> RomCapacity(std::uint8_t code) {
  if (std::strcmp(RomSizeName(code), "?") == 0) return std::nullopt;
  return kCapacityUnit << code;
}
