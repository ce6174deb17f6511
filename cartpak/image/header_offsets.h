// Byte offsets of the ROM header fields that the image phase and the finishing
// steps read or write.
#pragma once

#include <cstdint>

namespace hdr {
constexpr std::uint32_t kGameCode = 0x00C;
constexpr std::uint32_t kPlatformCode = 0x012;
// A capacity code, not a byte count: the capacity is 0x20000 << code, so code 7 gives 0x1000000
// bytes.
constexpr std::uint32_t kRomSize = 0x014;
constexpr std::uint32_t kFeatureFlags = 0x01C;
constexpr std::uint32_t kRomFlags = 0x01F;
// Header slots in the list file are word indexes: slot 0x08 lands here (0x08 * 4 = 0x20) and slot
// 0x0C at 0x030.
constexpr std::uint32_t kArm9RomOffset = 0x020;
constexpr std::uint32_t kArm9Size = 0x02C;
constexpr std::uint32_t kArm7RomOffset = 0x030;
constexpr std::uint32_t kArm7RamAddress = 0x038;
constexpr std::uint32_t kArm7Size = 0x03C;
constexpr std::uint32_t kFntOffset = 0x040;
constexpr std::uint32_t kFatOffset = 0x048;
constexpr std::uint32_t kBannerOffset = 0x068;
constexpr std::uint32_t kSecureAreaCrc = 0x06C;
constexpr std::uint32_t kHeaderSize = 0x084;
// Zero here makes the finishing step skip the ARM9 footprint check.
constexpr std::uint32_t kArm9ModuleParamOffset = 0x088;
constexpr std::uint32_t kArm7ModuleParamOffset = 0x08C;
constexpr std::uint32_t kHeaderCrc = 0x15E;
constexpr std::uint32_t kTitleFlags = 0x1BF;
constexpr std::uint32_t kArm9iRomOffset = 0x1C0;
constexpr std::uint32_t kArm9iSize = 0x1CC;
constexpr std::uint32_t kArm7iRomOffset = 0x1D0;
constexpr std::uint32_t kArm7iSize = 0x1DC;
constexpr std::uint32_t kMrdDigestAreaOffset = 0x1E0;
constexpr std::uint32_t kMrdDigestAreaSize = 0x1E4;
constexpr std::uint32_t kZebDigestAreaOffset = 0x1E8;
constexpr std::uint32_t kZebDigestAreaSize = 0x1EC;
constexpr std::uint32_t kDigest1TableOffset = 0x1F0;
constexpr std::uint32_t kDigest1TableSize = 0x1F4;
constexpr std::uint32_t kDigest2TableOffset = 0x1F8;
constexpr std::uint32_t kDigest2TableSize = 0x1FC;
constexpr std::uint32_t kDigest1BlockSize = 0x200;
constexpr std::uint32_t kDigest2CoveredDigest1Num = 0x204;
constexpr std::uint32_t kBannerSize = 0x208;
constexpr std::uint32_t kRomImageSize = 0x210;
constexpr std::uint32_t kEncArea1Offset = 0x220;
// Rounded up to 16 bytes, so 0x1234 becomes 0x1240; on a game card the size is capped at 0x4000.
constexpr std::uint32_t kEncArea1Size = 0x224;
constexpr std::uint32_t kEncArea2Offset = 0x228;
constexpr std::uint32_t kEncArea2Size = 0x22C;
constexpr std::uint32_t kTitleIdHi = 0x234;
constexpr std::uint32_t kPublicSaveDataSize = 0x238;
constexpr std::uint32_t kPrivateSaveDataSize = 0x23C;
// The digest fields from here to 0x364 lie 0x14 bytes apart, the length of a SHA-1 digest.
constexpr std::uint32_t kArm9StaticDigest = 0x300;
constexpr std::uint32_t kArm7StaticDigest = 0x314;
constexpr std::uint32_t kDigest2TableDigest = 0x328;
constexpr std::uint32_t kBannerDigest = 0x33C;
constexpr std::uint32_t kArm9iStaticDigest = 0x350;
constexpr std::uint32_t kArm7iStaticDigest = 0x364;
constexpr std::uint32_t kArm9StaticTailDigest = 0x3A0;
// Lies past the short header's 0x3B8 bytes, as does the signature, so a header of that length
// holds neither.
constexpr std::uint32_t kCertificate = 0xE00;
constexpr std::uint32_t kHeaderSignature = 0xF80;

constexpr std::uint32_t kShortHeaderSize = 0x3B8;
constexpr std::uint32_t kFullHeaderSize = 0x4000;
// Equals kHeaderCrc, so the sum stops just before its own field. Values below 0x15E, such as the
// secure area CRC, must be set before it is computed; later fields do not affect it.
constexpr std::uint32_t kCrcCoveredBytes = 0x15E;
}  // namespace hdr
