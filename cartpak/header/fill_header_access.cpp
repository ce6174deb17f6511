// The header filling, second half: title flags, ratings, the title id, the
// WRAM mapping, the key and AES slot flags, storage access, cached ROM reads,
// save data and shared files, and the limited static modules.
//
// Most of these turn a property into one bit of the access control bytes; the
// bit positions are named once below.  The rating step is the one check that
// reports every bad organisation before it fails, so a title with several
// wrong ratings is mended in one round.
#include <strings.h>

#include <algorithm>
#include <vector>

#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "header/fill_header_steps.h"
#include "header/header_tables.h"
#include "header/module_params.h"

namespace {
// Messages that take no arguments are passed as data behind "%s" where they are used, while those
// with %s or %d are themselves the format string. Their placeholders must keep matching the
// arguments at the call.
constexpr const char* kIconsTogether = "WiFiConnectionIcon and MXWirelessIcon must be specified alternatively.";
constexpr const char* kOgnNotInRegion = "Ogn%d can not exist in the region.";
constexpr const char* kOgnAgeUnknown = "Ogn%d does not define Rating Age %d.";
constexpr const char* kChinaRatingsFree = "For china region, ratings of all ogns are forced to set to FREE.\n";
constexpr const char* kSecureApp = "TitleID_Hi : this cartpak.ZEB can't make secure app.\n";
constexpr const char* kSystemApp = "TitleID_Hi : this cartpak.ZEB can't make system app.\n";
constexpr const char* kTitleIdLoLength = "GameCode must be specified length 4bytes. : [ %s ]\n";
constexpr const char* kWramDirectIllegal = "WramMappingDirect file '%s' is illegal format.";
constexpr const char* kWramUnknown = "WramMapping '%s' is unknown.";
constexpr const char* kWramMissing = "\"WramMapping\" is need for ZEB.\n";
constexpr const char* kNotSecureFlag = "\"%s\" flag can't be TRUE because Application is not Secure.\n";
constexpr const char* kJpegSignTogether =
    "HwAESSlotB_SignJPEGForLauncher and HwAESSlotB_SignJPEGForUser must be specified alternatively.";
constexpr const char* kJpegSignStorage = "JpegSign require SD or NAND access.";
constexpr const char* kSdCardBoolean =
    "\"SDCardAccess\" flag can be { None, Read, Write, ReadWrite }.\nplease set one of them instead of \"%s\".\n";
constexpr const char* kCodecUnknown = "CodecMode '%s' is unknown.";
constexpr const char* kCacheReadSize = "Need to build platform ZEB and RomSize >= 2G.\n";
constexpr const char* kSubBannerOnCard = "SubBannerFile : must specify \"Media NAND\" in Property Section.";


constexpr std::uint8_t kRatingNone = 0x00;
constexpr std::uint8_t kRatingRated = 0x80;  // | age; alone it also means "free"
// This is the rated bit 0x80 plus 0x40, so a rated byte cannot be mistaken for it as long as the
// age stays below 64.
constexpr std::uint8_t kRatingPending = 0xC0;

// titleIdHi: the publisher in the upper half, next to the bits of the field table.
constexpr int kTitleIdPublisherShift = 16;
// The low title id is four characters, whether it comes from TitleID_Lo or from the game code.
constexpr std::size_t kTitleIdLoLength4 = 4;

// The order matters: StorageAccessStep sets the codec bit when the text equals entry 1 and clears
// it for entry 0.
constexpr const char* kCodecNames[] = {"MRD", "ZEB"};

void Set(FillContext& c, HeaderBit bit, bool on) { c.header.setBit(bit, on); }
bool IsSet(const FillContext& c, HeaderBit bit) { return c.header.isSet(bit); }

// A flag that only a secure title may set, and secure titles are refused.
struct SecureOnlyFlag {
  const char* name;
  // A pointer to the PropertyBlock member, so that one table row ties the name in the message to
  // the property and to its header bit.
  std::uint32_t PropertyBlock::*flag;
  HeaderBit bit;
};

// A nonzero value stops here with the flag's name. The Set below is therefore reached only with 0
// and clears whatever the template had in that bit.
bool SecureOnly(FillContext& c, const SecureOnlyFlag& f) {
  std::uint32_t value = c.property().*(f.flag);
  if (value) return error(kNotSecureFlag, f.name);
  Set(c, f.bit, value);
  return true;
}

// Absent text or a name the table does not know returns false and leaves both bits as they were in
// the template. A known name writes both bits, so a level without write access also clears an
// inherited write bit.
bool ApplyAccessLevel(FillContext& c, const OptText& text, HeaderBit read, HeaderBit write) {
  if (!text) return false;
  std::optional<AccessLevel> level = AccessLevelByName(*text);
  if (!level) return false;
  Set(c, read, level->read);
  Set(c, write, level->write);
  return true;
}

void SdCardAccess(FillContext& c) {
  PropertyBlock& p = c.property();
  if (!p.SDCardAccess) return;
  // A copy, so the replacement below changes only what this function works with; the property
  // keeps the text as given.
  OptText text = p.SDCardAccess;
  bool isFalse = strcasecmp(text->c_str(), "FALSE") == 0, isTrue = strcasecmp(text->c_str(), "TRUE") == 0;
  if (isFalse || isTrue) {
    warning(kSdCardBoolean, text->c_str());
    // The old boolean spelling still works after the warning, in any letter case: "true" becomes
    // ReadWrite and "False" becomes None.
    text = isTrue ? "ReadWrite" : "None";
  }
  ApplyAccessLevel(c, text, hdr::sdRead, hdr::sdWrite);
  // The test reads the header rather than the text, so it holds for each way the two bits may have
  // been set.
  if (IsSet(c, hdr::sdRead) || IsSet(c, hdr::sdWrite)) {
    Set(c, hdr::sdCard, true);
    // The flag is collected in the property block, not in the header, because
    // SaveDataAndSharedStep later writes the whole accessFlags field from there. A bit set
    // straight in the header here would be overwritten by that.
    p.accessFlags |= hdr::sdCardAccessFlag.mask();
  }
}

// One organisation's rating byte; false after its message.
bool RatingByte(const OgnRating& ogn, int n, std::uint16_t mask, std::uint8_t& byte) {
  // The byte is cleared first, so an organisation without a rating, or one that fails below, does
  // not keep the template's value.
  byte = kRatingNone;
  if (!ogn.set) return true;
  // Bit n of the mask stands for organisation n. With mask 0x0009 only organisations 0 and 3 may
  // carry a rating.
  if (!(mask >> n & 1)) return error(kOgnNotInRegion, n);
  // Pending is decided before the age check, so the age of a pending rating is not looked at.
  if (ogn.pending) return byte = kRatingPending, true;
  if (!RatingAgeAllowed(n, ogn.age)) return error(kOgnAgeUnknown, n, static_cast<int>(ogn.age));
  // An accepted age of 12 gives 0x80 | 0x0C = 0x8C, and age 0 gives the bare 0x80.
  byte = static_cast<std::uint8_t>(kRatingRated | ogn.age);
  return true;
}

bool RatedOrganisations(FillContext& c, std::uint16_t mask) {
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  bool ok = true;
  // The &= does not short-circuit, so RatingByte runs and reports for each organisation even after
  // one has failed. A && with ok on the left would stop at the first message.
  for (int n = 0; n < kOgnCount; n++) ok &= RatingByte(c.base.rating.ogn[n], n, mask, bytes[n]);
  return ok;
}

// China titles are always rated free, whatever the Rating section said or
// whether it was given at all.
void ChinaRatingsFree(FillContext& c) {
  if (c.property().CardRegion != kCardRegionChina) return;
  trace("%s", kChinaRatingsFree);
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  // This covers each organisation's byte, also those outside the region mask.
  std::fill(bytes, bytes + kOgnCount, kRatingRated);
}

std::uint32_t TitleIdHi(const AppendPropertyBlock& a) {
  // Publisher is widened before the shift so that its bits land in the upper half: 3 becomes
  // 0x00030000. Launch works in reverse, since the header bit says that the title may not be
  // launched; a title with Launch set adds nothing.
  return static_cast<std::uint32_t>(a.Publisher) << kTitleIdPublisherShift | static_cast<std::uint32_t>(a.AppType) |
         static_cast<std::uint32_t>(a.Media) << hdr::titleIdNand.bit | (a.Launch ? 0 : hdr::titleIdNoLaunch.mask()) |
         (a.DataOnly ? hdr::titleIdDataOnly.mask() : 0);
}
}  // namespace

bool TitleFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.WiFiConnectionIcon && p.MXWirelessIcon) return error("%s", kIconsTogether);
  // Each of these writes the bit both ways, so a property that is off clears a bit that the
  // template had on.
  Set(c, hdr::wifiIcon, p.WiFiConnectionIcon);
  Set(c, hdr::wirelessIcon, p.MXWirelessIcon);
  Set(c, hdr::disableDebug, p.DisableDebug);
  Set(c, hdr::agreeEula, p.AgreeEULAFlag);
  // The version is written whether or not the agreement flag is set.
  c.header.set(hdr::agreeEulaVersion, p.AgreeEULAVersion);
  return true;
}

bool RatingsStep(FillContext& c) {
  const RatingBlock& rating = c.base.rating;
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  // CardRegionStep comes earlier in the step table and refuses a missing region, so the region is
  // known to be given here.
  const std::uint16_t mask = RegionRatingMask(c.property().CardRegion);
  if (!rating.ratingGiven) {
    // Without a Rating section the bytes are cleared, so ratings held by the template do not reach
    // the title.
    std::fill(bytes, bytes + kOgnCount, kRatingNone);
  } else if (!rating.unnecessary) {
    if (!RatedOrganisations(c, mask)) return false;
  } else {
    // Only the bytes of organisations in the region are written; the others keep what the template
    // holds.
    for (int n = 0; n < kOgnCount; n++)
      if (mask >> n & 1) bytes[n] = kRatingRated;
    Set(c, hdr::ratingUnnecessary, true);
  }
  // This must stay last, because it overwrites what the branches above wrote. A wrong rating still
  // fails the step before this point, for China too.
  ChinaRatingsFree(c);
  return true;
}

bool TitleIdStep(FillContext& c) {
  const AppendPropertyBlock& a = c.append();
  // Both refusals come before the id is put together, so TitleIdHi only ever sees titles that are
  // neither secure nor system.
  if (a.Secure) return error("%s", kSecureApp);
  if (a.AppType == kAppTypeSystem) return error("%s", kSystemApp);
  c.header.set(hdr::titleIdHi, TitleIdHi(a));
  std::uint8_t* lo = c.header.at(hdr::titleIdLo);
  if (a.TitleID_Lo) {
    if (a.TitleID_Lo->size() != kTitleIdLoLength4) return error(kTitleIdLoLength, a.TitleID_Lo->c_str());
    // The characters go in back to front: "ABCD" is stored as D, C, B, A, which read as a
    // little-endian word is 0x41424344. The length check above keeps the copy inside the four
    // bytes.
    std::reverse_copy(a.TitleID_Lo->begin(), a.TitleID_Lo->end(), lo);
  } else {
    // Without TitleID_Lo the game code already in the header is used, so any step that changes the
    // game code has to run before this one.
    const std::uint8_t* code = c.header.at(hdr::gameCode);
    std::reverse_copy(code, code + kTitleIdLoLength4, lo);
  }
  // The offsets come from the module parameter scan, which must have filled gModuleParams before
  // the header filling starts.
  for (int arm = kArm9; arm < kArmCount; arm++)
    c.header.set(arm == kArm9 ? hdr::arm9iModuleParamOffset : hdr::arm7iModuleParamOffset,
                 gModuleParams.ltdModuleParamOffset[arm]);
  return true;
}

bool WramMappingStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  // A direct file takes precedence; when it is given, the WramMapping name is not looked at.
  if (p.WramMappingDirect) {
    std::vector<std::uint8_t> file;
    const char* path = p.WramMappingDirect->c_str();
    const long long size = ReadWholeFile(path, file);
    // The size must match exactly. The cast keeps the comparison signed, so the negative result of
    // a failed read also ends up here.
    if (size != static_cast<long long>(kWramMappingSize)) {
      error(kWramDirectIllegal, path);
      if (size >= 0) ShowFileOrigin(path);  // an unreadable file has shown it already
      return false;
    }
    c.header.setBytes(hdr::wramMapping, file.data(), kWramMappingSize);
    return true;
  }
  if (!p.WramMapping) return error("%s", kWramMissing);
  std::optional<WramMappingRow> row = WramMappingByName(*p.WramMapping);
  if (!row) return error(kWramUnknown, p.WramMapping->c_str());
  c.header.setBytes(hdr::wramMapping, row->data(), kWramMappingSize);
  return true;
}

bool KeyFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  // These four are checked before the JPEG signing rules and the SSL certificate flag after them.
  // The split fixes which message appears when several properties are wrong.
  static const SecureOnlyFlag kBefore[] = {
      {"CommonClientKey", &PropertyBlock::CommonClientKey, hdr::commonClientKey},
      {"CommonClientKeyForDebugger", &PropertyBlock::CommonClientKeyForDebugger, hdr::commonClientKeyForDebugger},
      {"HwAESSlotB", &PropertyBlock::HwAESSlotB, hdr::aesSlotB},
      {"HwAESSlotC", &PropertyBlock::HwAESSlotC, hdr::aesSlotC},
  };
  static const SecureOnlyFlag kSslClientCertFlag{"HwAESSlotA_SSLClientCert", &PropertyBlock::HwAESSlotA_SSLClientCert,
                                                 hdr::sslClientCert};
  for (const SecureOnlyFlag& flag : kBefore)
    if (!SecureOnly(c, flag)) return false;
  if (p.HwAESSlotB_SignJPEGForLauncher && p.HwAESSlotB_SignJPEGForUser) return error("%s", kJpegSignTogether);
  Set(c, hdr::jpegForLauncher, p.HwAESSlotB_SignJPEGForLauncher);
  // Only signing for the user needs storage; signing for the launcher is accepted without it.
  if (p.HwAESSlotB_SignJPEGForUser && !p.NANDAccess && !p.SDCardAccess) return error("%s", kJpegSignStorage);
  Set(c, hdr::jpegForUser, p.HwAESSlotB_SignJPEGForUser);
  return SecureOnly(c, kSslClientCertFlag);
}

bool StorageAccessStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  SdCardAccess(c);
  ApplyAccessLevel(c, p.BackupAccess, hdr::backupRead, hdr::backupWrite);
  Set(c, hdr::nand, p.NANDAccess);
  if (p.CodecMode) {
    // The comparison is exact, so "zeb" is refused. Without CodecMode the template's bit stays.
    if (*p.CodecMode != kCodecNames[0] && *p.CodecMode != kCodecNames[1])
      return error(kCodecUnknown, p.CodecMode->c_str());
    Set(c, hdr::codecZeb, *p.CodecMode == kCodecNames[1]);
  }
  ApplyAccessLevel(c, p.PhotoAccess, hdr::photoRead, hdr::photoWrite);
  // Photo write access implies the JPEG signing bit for the user. KeyFlagsStep writes that bit
  // from its own property, so it has to run before this step or it would undo this line.
  if (IsSet(c, hdr::photoWrite)) Set(c, hdr::jpegForUser, true);
  return true;
}

bool RomCacheReadStep(FillContext& c) {
  if (!c.property().RomCacheRead) return true;
  // The size code is compared, not a byte count. RomTypeAndSizeStep must have stored it already;
  // if RomSize was not given, the template's code is what counts.
  if (c.header.get(hdr::romSize) < kRomSizeIndex2G) return error("%s", kCacheReadSize);
  c.header.setBit(hdr::romCacheRead, true);
  return true;
}

bool SaveDataAndSharedStep(FillContext& c) {
  const AppendPropertyBlock& a = c.append();
  c.header.set(hdr::publicSaveDataSize, a.PublicSaveDataSize);
  c.header.set(hdr::privateSaveDataSize, a.PrivateSaveDataSize);
  if (a.SubBannerFile && a.Media == kMediaGameCard) return error("%s", kSubBannerOnCard);
  Set(c, hdr::subBanner, a.SubBannerFile);
  Set(c, hdr::gameCardOn, a.GameCardOn);
  Set(c, hdr::gameCardMirda, a.GameCardMirdaMode);
  bool shared2 = false;
  for (int n = 0; n < kShared2FileCount; n++) {
    // The in-use bit ends up set when at least one of the files was given.
    shared2 |= a.shared2Given[n] != 0;
    // A file that was not given gets size code 0, whatever its stored code or the template says.
    c.header.set(hdr::shared2SizeCode[n], a.shared2Given[n] ? a.shared2SizeCode[n] : 0);
  }
  Set(c, hdr::shared2InUse, shared2);
  // This replaces the whole field, so it must run after StorageAccessStep, which adds the SD card
  // flag to the property.
  c.header.set(hdr::accessFlags, c.property().accessFlags);
  return true;
}

bool LimitedModulesStep(FillContext& c) {
  const ArmSection& arm9 = c.ltd.arm[kArm9];
  const ArmSection& arm7 = c.ltd.arm[kArm7];
  // These words come from the limited model; ModuleFieldsStep does the same for the base model.
  c.header.set(hdr::arm9iRamAddress, OverlayDefsWord(arm9, kDefsRamAddress));
  c.header.set(hdr::arm9iSize, OverlayDefsWord(arm9, kDefsStaticSize));
  c.header.set(hdr::arm7iRamAddress, OverlayDefsWord(arm7, kDefsRamAddress));
  c.header.set(hdr::arm7iDefsWord1, OverlayDefsWord(arm7, kDefsEntryAddress));
  c.header.set(hdr::arm7iSize, OverlayDefsWord(arm7, kDefsStaticSize));
  // ROM offsets are not known before the layout, so only the item's slot number is recorded here.
  // The slot counts 32-bit words: a field at byte offset 0x20 is slot 8.
  SetHeaderSlot(c.ltd, KIND_STATIC, kArm9, hdr::arm9iRomOffset);
  SetHeaderSlot(c.ltd, KIND_STATIC, kArm7, hdr::arm7iRomOffset);
  return true;
}
