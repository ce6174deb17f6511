// The ROM header image: the header as a byte array of 0x4000 bytes (or the
// 0x3B8-byte short form), its named little-endian fields, its CRC and the
// header slots through which items receive their ROM offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t kRomHeaderSize = 0x4000;
constexpr std::size_t kRomHeaderShortSize = 0x3B8;
constexpr std::size_t kHeaderCrcCovered = 0x15E;  // bytes 0x000-0x15D enter the header CRC

struct HeaderField {
  std::uint32_t offset;
  std::uint32_t width;  // bytes
};

// Every header field that a step of this program reads or writes; offsets are
// named here and nowhere else.
namespace hdr {
constexpr HeaderField titleName{0x000, 12};
constexpr HeaderField gameCode{0x00C, 4};
constexpr HeaderField makerCode{0x010, 2};
constexpr HeaderField platformCode{0x012, 1};
constexpr HeaderField romType{0x013, 1};
constexpr HeaderField romSize{0x014, 1};
constexpr HeaderField featureFlags{0x01C, 1};
constexpr HeaderField regionFlags{0x01D, 1};
constexpr HeaderField romVersion{0x01E, 1};
constexpr HeaderField romFlags{0x01F, 1};
constexpr HeaderField arm9RomOffset{0x020, 4};
constexpr HeaderField arm9EntryAddress{0x024, 4};
constexpr HeaderField arm9RamAddress{0x028, 4};
constexpr HeaderField arm9Size{0x02C, 4};
constexpr HeaderField arm7RomOffset{0x030, 4};
constexpr HeaderField arm7EntryAddress{0x034, 4};
constexpr HeaderField arm7RamAddress{0x038, 4};
constexpr HeaderField arm7Size{0x03C, 4};
constexpr HeaderField fntOffset{0x040, 4};
constexpr HeaderField fntSize{0x044, 4};
constexpr HeaderField fatOffset{0x048, 4};
constexpr HeaderField fatSize{0x04C, 4};
constexpr HeaderField arm9OverlayOffset{0x050, 4};
constexpr HeaderField arm9OverlaySize{0x054, 4};
constexpr HeaderField arm7OverlayOffset{0x058, 4};
constexpr HeaderField arm7OverlaySize{0x05C, 4};
constexpr HeaderField romControlNormal{0x060, 4};
constexpr HeaderField romControlSecure{0x064, 4};
constexpr HeaderField bannerOffset{0x068, 4};
constexpr HeaderField secureAreaCrc{0x06C, 2};
constexpr HeaderField secureAreaDelay{0x06E, 2};
constexpr HeaderField arm9DefsWord3{0x070, 4};
constexpr HeaderField arm7DefsWord3{0x074, 4};
constexpr HeaderField mrdUsedSize{0x080, 4};
constexpr HeaderField headerSize{0x084, 4};
constexpr HeaderField arm9ModuleParamOffset{0x088, 4};
constexpr HeaderField arm7ModuleParamOffset{0x08C, 4};
constexpr HeaderField normalAreaEnd{0x090, 2};
constexpr HeaderField zebAreaStart{0x092, 2};
constexpr HeaderField headerCrc{0x15E, 2};
constexpr HeaderField wramMapping{0x180, 48};
constexpr HeaderField cardRegion{0x1B0, 4};
constexpr HeaderField accessControl0{0x1B4, 1};
constexpr HeaderField accessControl1{0x1B5, 1};
constexpr HeaderField accessControl2{0x1B6, 1};
constexpr HeaderField accessControl3{0x1B7, 1};
constexpr HeaderField accessFlags{0x1B8, 4};
constexpr HeaderField titleFlags{0x1BF, 1};
constexpr HeaderField arm9iRomOffset{0x1C0, 4};
constexpr HeaderField arm9iRamAddress{0x1C8, 4};
constexpr HeaderField arm9iSize{0x1CC, 4};
constexpr HeaderField arm7iRomOffset{0x1D0, 4};
constexpr HeaderField arm7iDefsWord1{0x1D4, 4};
constexpr HeaderField arm7iRamAddress{0x1D8, 4};
constexpr HeaderField arm7iSize{0x1DC, 4};
constexpr HeaderField mrdDigestAreaOffset{0x1E0, 4};
constexpr HeaderField mrdDigestAreaSize{0x1E4, 4};
constexpr HeaderField zebDigestAreaOffset{0x1E8, 4};
constexpr HeaderField zebDigestAreaSize{0x1EC, 4};
constexpr HeaderField digest1TableOffset{0x1F0, 4};
constexpr HeaderField digest1TableSize{0x1F4, 4};
constexpr HeaderField digest2TableOffset{0x1F8, 4};
constexpr HeaderField digest2TableSize{0x1FC, 4};
constexpr HeaderField digest1BlockSize{0x200, 4};
constexpr HeaderField digest2CoveredDigest1Num{0x204, 4};
constexpr HeaderField bannerSize{0x208, 4};
constexpr HeaderField agreeEulaVersion{0x20E, 1};
constexpr HeaderField ratingFlags{0x20F, 1};
constexpr HeaderField romImageSize{0x210, 4};
constexpr HeaderField arm9iModuleParamOffset{0x218, 4};
constexpr HeaderField arm7iModuleParamOffset{0x21C, 4};
constexpr HeaderField encArea1Offset{0x220, 4};
constexpr HeaderField encArea1Size{0x224, 4};
constexpr HeaderField encArea2Offset{0x228, 4};
constexpr HeaderField encArea2Size{0x22C, 4};
constexpr HeaderField titleIdLo{0x230, 4};
constexpr HeaderField titleIdHi{0x234, 4};
constexpr HeaderField publicSaveDataSize{0x238, 4};
constexpr HeaderField privateSaveDataSize{0x23C, 4};
constexpr HeaderField shared2SizeCode[] = {{0x20C, 1}, {0x20D, 1}, {0x214, 1}, {0x215, 1}, {0x216, 1}, {0x217, 1}};
constexpr HeaderField ratings{0x2F0, 16};
constexpr HeaderField arm9StaticDigest{0x300, 20};
constexpr HeaderField arm7StaticDigest{0x314, 20};
constexpr HeaderField digest2TableDigest{0x328, 20};
constexpr HeaderField bannerDigest{0x33C, 20};
constexpr HeaderField arm9iStaticDigest{0x350, 20};
constexpr HeaderField arm7iStaticDigest{0x364, 20};
constexpr HeaderField arm9StaticTailDigest{0x3A0, 20};
constexpr HeaderField certificate{0xE00, 0x180};
constexpr HeaderField headerSignature{0xF80, 0x80};
constexpr HeaderField nandRandomFill{0x1000, 0x3000};
}  // namespace hdr

// The header held in memory.  Fields beyond the end of a short header do not
// exist in it: reading one gives 0 and writing one changes nothing.
struct RomHeaderImage {
  std::vector<std::uint8_t> bytes;

  std::size_t size() const { return bytes.size(); }
  bool has(HeaderField field) const { return field.offset + field.width <= bytes.size(); }
  // A field of 1, 2 or 4 bytes as a little-endian number.
  std::uint32_t get(HeaderField field) const;
  void set(HeaderField field, std::uint32_t value);
  void setBit(HeaderField field, int bit, bool on);
  // Copies min(count, width) bytes into the field; the rest of it is left as it is.
  void setBytes(HeaderField field, const void* source, std::size_t count);
  std::uint8_t* at(HeaderField field) { return bytes.data() + field.offset; }
  const std::uint8_t* at(HeaderField field) const { return bytes.data() + field.offset; }
};

// The bytes the secure area CRC covers from an ARM9 static module at that ROM
// offset: up to 0x4000, never past ROM offset 0x8000; 0 or less when the
// module lies too far out for a secure area.
long long SecureAreaLength(std::uint32_t arm9RomOffset);
constexpr std::uint32_t kSecureAreaEnd = 0x8000;

// headerCrc = CRC-16 from 0xFFFF over bytes 0x000-0x15D.
void UpdateHeaderCrc(RomHeaderImage& header);

// Reads a header template or header file of 0x4000 or 0x3B8 bytes; false after
// "Can't read '%s'" or "File size unmatched '%s'".
bool ReadHeaderTemplate(const char* path, RomHeaderImage& header);
// Writes the whole header image; the result of the write.
bool WriteHeaderFile(const char* path, const RomHeaderImage& header);
