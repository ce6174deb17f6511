// The header filling by topic: the ROM type, its capacity, the card speed
// type with its timing row, and cached ROM reads.
#include "header/fill_header_steps.h"

#include "base/file_origins.h"
#include "base/messages.h"
#include "header/header_tables.h"

namespace {
constexpr const char* kRomSizeUnknown = "RomSize '%s' is unknown.";
constexpr const char* kSpeedTypeMissing =
    "RomSpeedType must be specified. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeUndefined =
    "RomSpeedType is '%s'. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeUnknown =
    "RomSpeedType '%s' is unknown. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeMaskRom = "ZEB application must be specified \"RomSpeedType 1TROM\".\n";
constexpr const char* kSpeedTypeNameUndefined = "UNDEFINED";
constexpr const char* kSpeedTypeNameOneTimeRom = "1TROM";
constexpr const char* kSpeedTypeNameMaskRom = "MROM";
constexpr const char* kPulledOutRomId = "ROMID";

// Puts the one-time ROM timing in the header. Running it twice gives the same result, because the
// kept bits do not change and the others are replaced by the same row.
void ApplyOneTimeRomSpeed(FillContext& c) {
  RomHeaderImage& h = c.header;
  // The template's bits under kRomControlKeep stay, and the timing bits are joined to them. The
  // secure control word below is treated the same way.
  h.set(hdr::romControlNormal, (h.get(hdr::romControlNormal) & kRomControlKeep) | kOneTimeRomSpeed.romControlNormal);
  h.set(hdr::romControlSecure, (h.get(hdr::romControlSecure) & kRomControlKeep) | kOneTimeRomSpeed.romControlSecure);
  h.set(hdr::secureAreaDelay, kOneTimeRomSpeed.secureAreaDelay);
  // Recorded in the property block so that the choice of row is also available outside the header.
  c.property().romSpeedTypeIndex = kOneTimeRomSpeedIndex;
}
constexpr const char* kCacheReadSize = "Need to build platform ZEB and RomSize >= 2G.\n";
}  // namespace

bool RomTypeAndSizeStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.RomType) c.header.set(hdr::romType, p.RomType & 0xFF);
  if (!p.RomSize) return true;
  std::optional<std::uint8_t> index = RomSizeIndex(*p.RomSize);
  if (!index) {
    error(c.diag, kRomSizeUnknown, p.RomSize->c_str());
    ShowFileOrigin(c.diag, *p.RomSize);
    ShowValuesTaken(c.diag, "RomSize", RomSizeNames());
    return false;
  }
  c.header.set(hdr::romSize, *index);
  return true;
}

bool RomSpeedTypeStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  ApplyOneTimeRomSpeed(c);
  bool defaulted = true;
  if (!p.RomSpeedType) {
    warning(c.diag, "%s", kSpeedTypeMissing);
  } else if (*p.RomSpeedType == kSpeedTypeNameUndefined) {
    if (c.run.warnSpeedTypeUndefined) {
      warning(c.diag, kSpeedTypeUndefined, p.RomSpeedType->c_str());
      ShowFileOrigin(c.diag, *p.RomSpeedType);
    }
  } else if (*p.RomSpeedType == kSpeedTypeNameOneTimeRom) {
    ApplyOneTimeRomSpeed(c);
    defaulted = false;
  } else if (*p.RomSpeedType == kSpeedTypeNameMaskRom) {
    error(c.diag, "%s", kSpeedTypeMaskRom);
    ShowFileOrigin(c.diag, *p.RomSpeedType);
    return false;
  } else {
    warning(c.diag, kSpeedTypeUnknown, p.RomSpeedType->c_str());
    ShowFileOrigin(c.diag, *p.RomSpeedType);
    ShowValuesTaken(c.diag, "RomSpeedType", std::string(kSpeedTypeNameOneTimeRom) + ", " + kSpeedTypeNameMaskRom + ", " +
                                        kSpeedTypeNameUndefined);
  }
  if (defaulted) c.header.setBit(hdr::romSpeedDefaulted, true);
  if (p.RomPulledOutType == kPulledOutRomId) c.header.setBit(hdr::romPulledOutRomId, true);
  return true;
}

bool RomCacheReadStep(FillContext& c) {
  if (!c.property().RomCacheRead) return true;
  if (c.header.get(hdr::romSize) < kRomSizeIndex2G) return error(c.diag, "%s", kCacheReadSize);
  c.header.setBit(hdr::romCacheRead, true);
  return true;
}
