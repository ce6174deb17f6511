// The header filling by topic: access.  The key and AES slot flags that only
// a secure title may set, storage access (SD card, NAND, backup, photos, the
// codec), save data and the shared files.  Most of these turn a property into
// one bit of the access control bytes (format/header_fields.h).
#include "header/fill_header_steps.h"

#include <strings.h>

#include "base/file_origins.h"
#include "base/messages.h"
#include "header/header_tables.h"

namespace {
constexpr const char* kNotSecureFlag = "\"%s\" flag can't be TRUE because Application is not Secure.\n";
constexpr const char* kJpegSignTogether =
    "HwAESSlotB_SignJPEGForLauncher and HwAESSlotB_SignJPEGForUser must be specified alternatively.";
constexpr const char* kJpegSignStorage = "JpegSign require SD or NAND access.";
constexpr const char* kSdCardBoolean =
    "\"SDCardAccess\" flag can be { None, Read, Write, ReadWrite }.\nplease set one of them instead of \"%s\".\n";
constexpr const char* kCodecUnknown = "CodecMode '%s' is unknown.";
constexpr const char* kAccessUnknown = "%s '%s' is unknown; it gives no access";
constexpr const char* kSubBannerOnCard = "SubBannerFile : must specify \"Media NAND\" in Property Section.";

// The order matters: index 0 stands for a clear codec bit and index 1 for a set one.
constexpr const char* kCodecNames[] = {"MRD", "ZEB"};

// A flag that only a secure title may set, and secure titles are refused.
struct SecureOnlyFlag {
  const char* name;
  // Which property to test, as a pointer to member, so that one check serves the whole table.
  std::uint32_t PropertyBlock::*flag;
  HeaderBit bit;
};

bool SecureOnly(FillContext& c, const SecureOnlyFlag& f) {
  std::uint32_t value = c.property().*(f.flag);
  if (value) {
    error(c.diag, kNotSecureFlag, f.name);
    if (const int line = PropertyValueLine(c.property(), f.flag)) ShowSpecLine(c.diag, line);
    return false;
  }
  Set(c, f.bit, value);
  return true;
}

// An unknown level sets neither bit, as it always did, but a misspelt word
// would otherwise take the title's access away without a word.
void ApplyAccessLevel(FillContext& c, const char* statement, const OptText& text, HeaderBit read, HeaderBit write) {
  if (!text) return;
  std::optional<AccessLevel> level = AccessLevelByName(*text);
  if (!level) {
    warning(c.diag, kAccessUnknown, statement, text->c_str());
    ShowFileOrigin(c.diag, *text);
    ShowValuesTaken(c.diag, statement, AccessLevelNames());
    return;
  }
  Set(c, read, level->read);
  Set(c, write, level->write);
}

void SdCardAccess(FillContext& c) {
  PropertyBlock& p = c.property();
  if (!p.SDCardAccess) return;
  OptText text = p.SDCardAccess;
  bool isFalse = strcasecmp(text->c_str(), "FALSE") == 0, isTrue = strcasecmp(text->c_str(), "TRUE") == 0;
  if (isFalse || isTrue) {
    warning(c.diag, kSdCardBoolean, text->c_str());
    ShowFileOrigin(c.diag, *text);
    text = isTrue ? "ReadWrite" : "None";
  }
  ApplyAccessLevel(c, "SDCardAccess", text, hdr::sdRead, hdr::sdWrite);
  if (IsSet(c, hdr::sdRead) || IsSet(c, hdr::sdWrite)) {
    Set(c, hdr::sdCard, true);
    p.accessFlags |= hdr::sdCardAccessFlag.mask();
  }
}
}  // namespace

bool KeyFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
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
  if (p.HwAESSlotB_SignJPEGForLauncher && p.HwAESSlotB_SignJPEGForUser) return error(c.diag, "%s", kJpegSignTogether);
  Set(c, hdr::jpegForLauncher, p.HwAESSlotB_SignJPEGForLauncher);
  if (p.HwAESSlotB_SignJPEGForUser && !p.NANDAccess && !p.SDCardAccess) return error(c.diag, "%s", kJpegSignStorage);
  Set(c, hdr::jpegForUser, p.HwAESSlotB_SignJPEGForUser);
  return SecureOnly(c, kSslClientCertFlag);
}

bool StorageAccessStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  SdCardAccess(c);
  ApplyAccessLevel(c, "BackupAccess", p.BackupAccess, hdr::backupRead, hdr::backupWrite);
  Set(c, hdr::nand, p.NANDAccess);
  if (p.CodecMode) {
    if (*p.CodecMode != kCodecNames[0] && *p.CodecMode != kCodecNames[1]) {
      error(c.diag, kCodecUnknown, p.CodecMode->c_str());
      ShowFileOrigin(c.diag, *p.CodecMode);
      ShowValuesTaken(c.diag, "CodecMode", std::string(kCodecNames[0]) + ", " + kCodecNames[1]);
      return false;
    }
    Set(c, hdr::codecZeb, *p.CodecMode == kCodecNames[1]);
  }
  ApplyAccessLevel(c, "PhotoAccess", p.PhotoAccess, hdr::photoRead, hdr::photoWrite);
  if (IsSet(c, hdr::photoWrite)) Set(c, hdr::jpegForUser, true);
  return true;
}

bool SaveDataAndSharedStep(FillContext& c) {
  const AppendPropertyBlock& a = c.append();
  c.header.set(hdr::publicSaveDataSize, a.PublicSaveDataSize);
  c.header.set(hdr::privateSaveDataSize, a.PrivateSaveDataSize);
  if (a.SubBannerFile && a.Media == kMediaGameCard) return error(c.diag, "%s", kSubBannerOnCard);
  Set(c, hdr::subBanner, a.SubBannerFile);
  Set(c, hdr::gameCardOn, a.GameCardOn);
  Set(c, hdr::gameCardMirda, a.GameCardMirdaMode);
  bool shared2 = false;
  for (int n = 0; n < kShared2FileCount; n++) {
    shared2 |= a.shared2Given[n] != 0;
    c.header.set(hdr::shared2SizeCode[n], a.shared2Given[n] ? a.shared2SizeCode[n] : 0);
  }
  Set(c, hdr::shared2InUse, shared2);
  c.header.set(hdr::accessFlags, c.property().accessFlags);
  return true;
}
