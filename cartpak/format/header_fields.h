// The fields and bits of the ROM header: where each lies, by name.  The header
// image (header/rom_header.h), the finishing steps and the image readers
// all take them from here.
#pragma once

#include <cstddef>
#include <cstdint>

// The last field, nandRandomFill, ends exactly here: 0x1000 + 0x3000 = 0x4000.
constexpr std::size_t kRomHeaderSize = 0x4000;
// Takes in the digests, the last of which ends at 0x3B4, but stops well before the certificate at
// 0xE00.
constexpr std::size_t kRomHeaderShortSize = 0x3B8;
// Equal to the offset of headerCrc, so the CRC does not cover itself. Fields behind it, such as
// the access control bytes and the digests, can change without making it stale; a change to a
// field before it calls for a new CRC.
constexpr std::size_t kHeaderCrcCovered = 0x15E;  // bytes 0x000-0x15D enter the header CRC

// Place and width of one field, counted from the start of the header. The width has to match what
// is stored, since neighbouring fields often follow without a gap.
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
// Header completion stores the end of the digest region here.
constexpr HeaderField mrdUsedSize{0x080, 4};
constexpr HeaderField headerSize{0x084, 4};
constexpr HeaderField arm9ModuleParamOffset{0x088, 4};
constexpr HeaderField arm7ModuleParamOffset{0x08C, 4};
// Header completion writes this and zebAreaStart together. The start is kept in units of 512 KiB:
// 0x01000000 >> 19 = 0x20, and even the highest 32-bit offset gives 0x1FFF, which fits two bytes.
// The end equals the start unless RomNormalArea fixes it at 0x8000. For NAND media both are 0.
constexpr HeaderField normalAreaEnd{0x090, 2};
constexpr HeaderField zebAreaStart{0x092, 2};
constexpr HeaderField headerCrc{0x15E, 2};
constexpr HeaderField wramMapping{0x180, 48};
constexpr HeaderField cardRegion{0x1B0, 4};
constexpr HeaderField accessControl0{0x1B4, 1};
constexpr HeaderField accessControl1{0x1B5, 1};
constexpr HeaderField accessControl2{0x1B6, 1};
constexpr HeaderField accessControl3{0x1B7, 1};
// Written as a whole from the flags gathered in the property block, so a bit set directly in the
// header before that is lost.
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
// Filled in by header completion, and just when the layout has a banner item.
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
// Indexed by shared file number. The six bytes are not one run: after 0x20D come the EULA, rating
// and image size fields, and the codes go on at 0x214. Access them through this table, not as a
// block from 0x20C.
constexpr HeaderField shared2SizeCode[] = {{0x20C, 1}, {0x20D, 1}, {0x214, 1}, {0x215, 1}, {0x216, 1}, {0x217, 1}};
constexpr HeaderField ratings{0x2F0, 16};
// Six 20-byte digests follow each other without gaps from here to 0x378; the static tail digest
// stands apart at 0x3A0.
constexpr HeaderField arm9StaticDigest{0x300, 20};
constexpr HeaderField arm7StaticDigest{0x314, 20};
constexpr HeaderField digest2TableDigest{0x328, 20};
constexpr HeaderField bannerDigest{0x33C, 20};
constexpr HeaderField arm9iStaticDigest{0x350, 20};
constexpr HeaderField arm7iStaticDigest{0x364, 20};
constexpr HeaderField arm9StaticTailDigest{0x3A0, 20};
// Ends at 0xE00 + 0x180 = 0xF80, where the signature begins; the signature in turn ends at 0x1000,
// where the random fill begins.
constexpr HeaderField certificate{0xE00, 0x180};
constexpr HeaderField headerSignature{0xF80, 0x80};
constexpr HeaderField nandRandomFill{0x1000, 0x3000};
}  // namespace hdr

// A bit of a header field, counted from the least significant bit.
struct HeaderBit {
  HeaderField field;
  int bit;
  // The mask applies to the value of the bit's own field, not to the header as a whole: bit 18 of
  // accessFlags gives 0x40000. The bit number must stay below eight times the field's width.
  constexpr std::uint32_t mask() const { return 1u << bit; }
};

// Every header bit that a step of this program sets or tests, named here and
// nowhere else.
namespace hdr {
// header_flags.h gives this bit, encryptedModules and extendedPlatform again as plain masks, so
// the two places must be kept equal.
constexpr HeaderBit signedHeader{featureFlags, 0};      // the header carries a signature
constexpr HeaderBit encryptedModules{featureFlags, 1};  // the limited modules are encrypted
constexpr HeaderBit disableDebug{featureFlags, 3};
constexpr HeaderBit extendedPlatform{platformCode, 1};
constexpr HeaderBit landingNormalJump{regionFlags, 0};
constexpr HeaderBit landingTmpJump{regionFlags, 1};
constexpr HeaderBit regionKorea{regionFlags, 6};
constexpr HeaderBit regionChina{regionFlags, 7};
constexpr HeaderBit romCacheRead{romFlags, 4};
constexpr HeaderBit romSpeedDefaulted{romFlags, 6};
constexpr HeaderBit romPulledOutRomId{romFlags, 7};
// Clear for codec mode "MRD", set for "ZEB".
constexpr HeaderBit codecZeb{titleFlags, 0};
constexpr HeaderBit agreeEula{titleFlags, 1};
constexpr HeaderBit subBanner{titleFlags, 2};
constexpr HeaderBit wifiIcon{titleFlags, 3};
constexpr HeaderBit wirelessIcon{titleFlags, 4};
constexpr HeaderBit titleFlagAlwaysSet{titleFlags, 7};  // set by the image phase
constexpr HeaderBit commonClientKey{accessControl0, 0};
constexpr HeaderBit aesSlotB{accessControl0, 1};
constexpr HeaderBit aesSlotC{accessControl0, 2};
// Derived, not given directly: set once SD read or SD write is on.
constexpr HeaderBit sdCard{accessControl0, 3};
constexpr HeaderBit nand{accessControl0, 4};
constexpr HeaderBit gameCardOn{accessControl0, 5};
constexpr HeaderBit shared2InUse{accessControl0, 6};
constexpr HeaderBit jpegForLauncher{accessControl0, 7};
constexpr HeaderBit gameCardMirda{accessControl1, 0};
constexpr HeaderBit sslClientCert{accessControl1, 1};
// Also turned on by photo write access, even when its own property is off.
constexpr HeaderBit jpegForUser{accessControl1, 2};
constexpr HeaderBit photoRead{accessControl1, 3};
constexpr HeaderBit photoWrite{accessControl1, 4};
constexpr HeaderBit sdRead{accessControl1, 5};
constexpr HeaderBit sdWrite{accessControl1, 6};
// The backup pair straddles two bytes: read is the top bit of accessControl1 and write the lowest
// bit of accessControl2, so no single byte mask covers both.
constexpr HeaderBit backupRead{accessControl1, 7};
constexpr HeaderBit backupWrite{accessControl2, 0};
constexpr HeaderBit commonClientKeyForDebugger{accessControl3, 7};
// Collected in the property block's accessFlags first and brought into the header with the rest of
// that field.
constexpr HeaderBit sdCardAccessFlag{accessFlags, 18};
constexpr HeaderBit ratingUnnecessary{ratingFlags, 0};
constexpr HeaderBit titleIdNoLaunch{titleIdHi, 1};
constexpr HeaderBit titleIdNand{titleIdHi, 2};  // the media: 1 for the internal memory
constexpr HeaderBit titleIdDataOnly{titleIdHi, 3};
}  // namespace hdr
