// The header filling by topic: the title.  Its name and codes, the title
// flags (icons, EULA, sub-banner) and the title id built from the publisher,
// the media and the launch flags.
#include "header/fill_header_steps.h"

#include <algorithm>
#include <cstring>

#include "base/file_origins.h"
#include "base/messages.h"
#include "header/module_params.h"

namespace {
// Three steps copy a title's text, flags and id from the spec blocks into the header image that
// the context carries. A step stops at its first failed check, and fields written before that stay
// in the image. TitleIdStep may take the low half of the id from the game code already in the
// header, so TitleTextStep has to run first. It also copies offsets from gModuleParams, so the
// module scan must be done by then.
constexpr const char* kTitleNameTooLong = "TitleName '%s' should be in less than or equal %d characters.";
constexpr const char* kGameCodeLength = "GameCode '%s' shuold consist of %d characters.";
constexpr const char* kMakerCodeLength = "MakerCode '%s' shuold consist of %d characters.";

constexpr std::size_t kTitleNameLength = 12;
constexpr std::size_t kGameCodeLength4 = 4;
constexpr std::size_t kMakerCodeLength2 = 2;

// Clears the full width before copying, so that a short name leaves nothing of the template
// behind: SAMPLE becomes six letters and six zero bytes. The caller checks the length, as setBytes
// would cut a longer text silently.
bool SetText(RomHeaderImage& header, HeaderField field, const std::string& text) {
  std::memset(header.at(field), 0, field.width);
  header.setBytes(field, text.data(), text.size());
  return true;
}

// A code of an exact length, when set.
bool CodeField(FillContext& c, const OptText& code, HeaderField field, std::size_t length, const char* message) {
  if (!code) return true;
  if (code->size() != length) {
    error(c.diag, message, code->c_str(), static_cast<int>(length));
    ShowFileOrigin(c.diag, *code);
    return false;
  }
  c.header.setBytes(field, code->data(), length);
  return true;
}
constexpr const char* kIconsTogether = "WiFiConnectionIcon and MXWirelessIcon must be specified alternatively.";
constexpr const char* kSecureApp = "TitleID_Hi : this cartpak.ZEB can't make secure app.\n";
constexpr const char* kSystemApp = "TitleID_Hi : this cartpak.ZEB can't make system app.\n";
constexpr const char* kTitleIdLoLength = "GameCode must be specified length 4bytes. : [ %s ]\n";

// titleIdHi: the publisher in the upper half, next to the bits of the field table.
constexpr int kTitleIdPublisherShift = 16;
constexpr std::size_t kTitleIdLoLength4 = 4;

std::uint32_t TitleIdHi(const AppendPropertyBlock& a) {
  // Launch works the other way round: its bit is set when the title does not launch. Publisher 2
  // on NAND with Launch 0 and DataOnly 1 gives 0x0002000E.
  return static_cast<std::uint32_t>(a.Publisher) << kTitleIdPublisherShift | static_cast<std::uint32_t>(a.AppType) |
         static_cast<std::uint32_t>(a.Media) << hdr::titleIdNand.bit | (a.Launch ? 0 : hdr::titleIdNoLaunch.mask()) |
         (a.DataOnly ? hdr::titleIdDataOnly.mask() : 0);
}
}  // namespace

bool TitleTextStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.TitleName) {
    if (p.TitleName->size() > kTitleNameLength) {
      error(c.diag, kTitleNameTooLong, p.TitleName->c_str(), static_cast<int>(kTitleNameLength));
      ShowFileOrigin(c.diag, *p.TitleName);
      return false;
    }
    SetText(c.header, hdr::titleName, *p.TitleName);
  }
  return CodeField(c, p.GameCode, hdr::gameCode, kGameCodeLength4, kGameCodeLength) &&
         CodeField(c, p.MakerCode, hdr::makerCode, kMakerCodeLength2, kMakerCodeLength);
}

bool TitleFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.WiFiConnectionIcon && p.MXWirelessIcon) return error(c.diag, "%s", kIconsTogether);
  Set(c, hdr::wifiIcon, p.WiFiConnectionIcon);
  Set(c, hdr::wirelessIcon, p.MXWirelessIcon);
  Set(c, hdr::disableDebug, p.DisableDebug);
  Set(c, hdr::agreeEula, p.AgreeEULAFlag);
  c.header.set(hdr::agreeEulaVersion, p.AgreeEULAVersion);
  return true;
}

bool TitleIdStep(FillContext& c) {
  const AppendPropertyBlock& a = c.append();
  if (a.Secure) return error(c.diag, "%s", kSecureApp);
  if (a.AppType == kAppTypeSystem) return error(c.diag, "%s", kSystemApp);
  c.header.set(hdr::titleIdHi, TitleIdHi(a));
  std::uint8_t* lo = c.header.at(hdr::titleIdLo);
  if (a.TitleID_Lo) {
    if (a.TitleID_Lo->size() != kTitleIdLoLength4) {
      error(c.diag, kTitleIdLoLength, a.TitleID_Lo->c_str());
      ShowFileOrigin(c.diag, *a.TitleID_Lo);
      return false;
    }
    std::reverse_copy(a.TitleID_Lo->begin(), a.TitleID_Lo->end(), lo);
  } else {
    const std::uint8_t* code = c.header.at(hdr::gameCode);
    std::reverse_copy(code, code + kTitleIdLoLength4, lo);
  }
  for (int arm = kArm9; arm < kArmCount; arm++)
    c.header.set(arm == kArm9 ? hdr::arm9iModuleParamOffset : hdr::arm7iModuleParamOffset,
                 c.moduleParams.ltdModuleParamOffset[arm]);
  return true;
}
