// The header filling, first half: the template, the title texts and codes,
// ROM size and speed, the region flags and the China check, the landing
// jumps, the static module limits and fields, and the card region.  The
// second half is in fill_header_access.cpp.
//
// Every check runs in a fixed order and the first failure ends the filling
// before anything is written, so a header file on disk is always one that
// passed every check.  Each step is a small function over one FillContext;
// the order lives in one table.
#include "header/fill_header.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/crypto.h"
#include "base/file_helpers.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "header/fill_header_steps.h"
#include "header/header_tables.h"
#include "header/module_params.h"
#include "romfs/layout.h"

namespace {
constexpr const char* kTitleNameTooLong = "TitleName '%s' should be in less than or equal %d characters.";
constexpr const char* kGameCodeLength = "GameCode '%s' shuold consist of %d characters.";
constexpr const char* kMakerCodeLength = "MakerCode '%s' shuold consist of %d characters.";
constexpr const char* kRomSizeUnknown = "RomSize '%s' is unknown.";
constexpr const char* kSpeedTypeMissing =
    "RomSpeedType must be specified. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeUndefined =
    "RomSpeedType is '%s'. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeUnknown =
    "RomSpeedType '%s' is unknown. (ROM Registration Data has been set to 1TROM by default.)";
constexpr const char* kSpeedTypeMaskRom = "ZEB application must be specified \"RomSpeedType 1TROM\".\n";
constexpr const char* kKoreaAndChina = "ForKorea and ForChina must be specified alternatively.";
constexpr const char* kChinaNotLinked = "OS_InitChina() is not linked, however distribution code is set to China.";
constexpr const char* kChinaLinked = "OS_InitChina() is linked, however distribution code is not set to China.";
constexpr const char* kNormalJumpTitleId = "PermitLandingNormalJump flag : TitleID specification failed.";
constexpr const char* kTmpJumpTitleId = "PermitLandingTmpJump flag : TitleID specification failed.";
constexpr const char* kTmpJumpStorage =
    "PermitLandingTmpJump flag : must be disable PublicSaveData / PrivateSaveData / SubBannerFile.";
constexpr const char* kStaticTooLarge = "%s module size (%lu) exceeds bootable max size (%d).";
constexpr const char* kMainRamReserved = "MAIN RAM ADDRESS must specify more than SYSTEM RESERVED AREA (0x%08x).";
constexpr const char* kCardRegionMissing = "\"CardRegion\" is need for ZEB.\n";
constexpr const char* kChinaNeedsForChina = "When \"CardRegion\" is China, \"ForChina\" must also be TRUE.\n";
constexpr const char* kForChinaNeedsChina = "When \"ForChina\" is TRUE, \"CardRegion\" must also be China.\n";
constexpr const char* kKoreaNeedsForKorea = "When \"CardRegion\" is Korea, \"ForKorea\" must also be TRUE.\n";
constexpr const char* kForKoreaNeedsKorea = "When \"ForKorea\" is TRUE, \"CardRegion\" must also be Korea\n";

constexpr std::size_t kTitleNameLength = 12;
constexpr std::size_t kGameCodeLength4 = 4;
constexpr std::size_t kMakerCodeLength2 = 2;
constexpr const char* kSpeedTypeNameUndefined = "UNDEFINED";
constexpr const char* kSpeedTypeNameOneTimeRom = "1TROM";
constexpr const char* kSpeedTypeNameMaskRom = "MROM";
constexpr const char* kPulledOutRomId = "ROMID";

// Bits of the one-byte flag fields.

// The NAND random fill: a linear congruential sequence seeded from the
// template's digest, so the same template always gives the same bytes.
constexpr std::size_t kRandomSeedCovered = 0x160;
constexpr std::uint32_t kRandomMultiplier = 214013;
constexpr std::uint32_t kRandomIncrement = 2531011;


bool SetText(RomHeaderImage& header, HeaderField field, const std::string& text) {
  std::memset(header.at(field), 0, field.width);
  header.setBytes(field, text.data(), text.size());
  return true;
}

// A code of an exact length, when set.
bool CodeField(FillContext& c, const OptText& code, HeaderField field, std::size_t length, const char* message) {
  if (!code) return true;
  if (code->size() != length) return error(message, code->c_str(), static_cast<int>(length));
  c.header.setBytes(field, code->data(), length);
  return true;
}

void ApplyOneTimeRomSpeed(FillContext& c) {
  RomHeaderImage& h = c.header;
  h.set(hdr::romControlNormal, (h.get(hdr::romControlNormal) & kRomControlKeep) | kOneTimeRomSpeed.romControlNormal);
  h.set(hdr::romControlSecure, (h.get(hdr::romControlSecure) & kRomControlKeep) | kOneTimeRomSpeed.romControlSecure);
  h.set(hdr::secureAreaDelay, kOneTimeRomSpeed.secureAreaDelay);
  c.property().romSpeedTypeIndex = kOneTimeRomSpeedIndex;
}

bool TitleIdAllowsJump(const AppendPropertyBlock& a) { return a.Launch && !a.DataOnly; }

struct StaticLimit {
  const char* name;
  bool ltd;
  int arm;
  std::uint32_t max;
};
constexpr StaticLimit kStaticLimits[] = {
    {"ARM9 Static", false, kArm9, kMaxArm9StaticSize},
    {"ARM7 Static", false, kArm7, kMaxArm7StaticSize},
    {"ARM9 Limited Static", true, kArm9, kMaxArm9LtdStaticSize},
    {"ARM7 Limited Static", true, kArm7, kMaxArm7LtdStaticSize},
};

struct ModuleFields {
  HeaderField entry, ram, size, word3, overlaySize, moduleParam;
};
constexpr ModuleFields kModuleFields[kArmCount] = {
    {hdr::arm9EntryAddress, hdr::arm9RamAddress, hdr::arm9Size, hdr::arm9DefsWord3, hdr::arm9OverlaySize,
     hdr::arm9ModuleParamOffset},
    {hdr::arm7EntryAddress, hdr::arm7RamAddress, hdr::arm7Size, hdr::arm7DefsWord3, hdr::arm7OverlaySize,
     hdr::arm7ModuleParamOffset},
};
constexpr HeaderField kStaticSlots[kArmCount] = {hdr::arm9RomOffset, hdr::arm7RomOffset};
constexpr HeaderField kOverlayTableSlots[kArmCount] = {hdr::arm9OverlayOffset, hdr::arm7OverlayOffset};

using FillStep = bool (*)(FillContext& c);

bool WriteStep(FillContext& c) { return WriteHeaderFile(c.property().RomHeader.value_or("").c_str(), c.header); }

constexpr FillStep kFillSteps[] = {
    ReadTemplateStep, NandRandomFillStep, TitleTextStep,   RomTypeAndSizeStep, RomSpeedTypeStep,
    RegionFlagsStep,  ChinaMarkerStep,    LandingJumpStep, ModuleLimitsStep,   ModuleFieldsStep,
    CardRegionStep,   TitleFlagsStep,     RatingsStep,     TitleIdStep,        WramMappingStep,
    KeyFlagsStep,     StorageAccessStep,  RomCacheReadStep, SaveDataAndSharedStep, LimitedModulesStep,
    WriteStep,
};
}  // namespace

void SetHeaderSlot(SpecModel& model, ItemKind kind, int arm, HeaderField field) {
  constexpr std::uint32_t kSlotUnit = 4;  // a slot counts 32-bit words
  if (RomItem* item = SegmentSlot(model, kind, arm)) item->headerSlot = field.offset / kSlotUnit;
}

bool ReadTemplateStep(FillContext& c) {
  return ReadHeaderTemplate(c.property().RomHeaderTemplate.value_or("").c_str(), c.header);
}

bool NandRandomFillStep(FillContext& c) {
  if (!c.nand() || !c.header.has(hdr::nandRandomFill)) return true;
  Digest digest = Sha1(c.header.bytes.data(), kRandomSeedCovered);
  std::uint32_t state = LoadLe32(digest.data());
  std::uint8_t* out = c.header.at(hdr::nandRandomFill);
  for (std::uint32_t i = 0; i < hdr::nandRandomFill.width; i += 2) {
    state = state * kRandomMultiplier + kRandomIncrement;
    std::uint32_t value = (state >> 16) & 0x7FFF;
    StoreLe16(out + i, static_cast<std::uint16_t>(value));
  }
  return true;
}

bool TitleTextStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.TitleName) {
    if (p.TitleName->size() > kTitleNameLength)
      return error(kTitleNameTooLong, p.TitleName->c_str(), static_cast<int>(kTitleNameLength));
    SetText(c.header, hdr::titleName, *p.TitleName);
  }
  return CodeField(c, p.GameCode, hdr::gameCode, kGameCodeLength4, kGameCodeLength) &&
         CodeField(c, p.MakerCode, hdr::makerCode, kMakerCodeLength2, kMakerCodeLength);
}

bool RomTypeAndSizeStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (p.RomType) c.header.set(hdr::romType, p.RomType & 0xFF);
  if (!p.RomSize) return true;
  std::optional<std::uint8_t> index = RomSizeIndex(*p.RomSize);
  if (!index) return error(kRomSizeUnknown, p.RomSize->c_str());
  c.header.set(hdr::romSize, *index);
  return true;
}

bool RomSpeedTypeStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  ApplyOneTimeRomSpeed(c);
  bool defaulted = true;
  if (!p.RomSpeedType) {
    warning("%s", kSpeedTypeMissing);
  } else if (*p.RomSpeedType == kSpeedTypeNameUndefined) {
    if (gSettings.warnSpeedTypeUndefined) warning(kSpeedTypeUndefined, p.RomSpeedType->c_str());
  } else if (*p.RomSpeedType == kSpeedTypeNameOneTimeRom) {
    ApplyOneTimeRomSpeed(c);
    defaulted = false;
  } else if (*p.RomSpeedType == kSpeedTypeNameMaskRom) {
    return error("%s", kSpeedTypeMaskRom);
  } else {
    warning(kSpeedTypeUnknown, p.RomSpeedType->c_str());
  }
  if (defaulted) c.header.setBit(hdr::romSpeedDefaulted, true);
  if (p.RomPulledOutType == kPulledOutRomId) c.header.setBit(hdr::romPulledOutRomId, true);
  return true;
}

bool RegionFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (!p.ForKorea) return true;
  c.header.setBit(hdr::regionKorea, true);
  return !p.ForChina || error("%s", kKoreaAndChina);
}

// The China start-up code leaves a marker in the ARM9 static module; the
// distribution code must agree with it.
bool ChinaMarkerStep(FillContext& c) {
  const std::string path = c.base.arm[kArm9].staticFile.value_or("");
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;  // unreadable: nothing to check
  std::vector<std::uint8_t> file;
  long long size = ReadWholeFile(path.c_str(), file);
  if (size < 0) return true;
  bool marker = FindBytes(file.data(), static_cast<std::size_t>(size), kChinaMarker, std::strlen(kChinaMarker)) >= 0;
  if (!c.property().ForChina) return !marker || error("%s", kChinaLinked);
  if (!marker && c.append().AppType != kAppTypeSystem) return error("%s", kChinaNotLinked);
  c.header.setBit(hdr::regionChina, true);
  return true;
}

bool LandingJumpStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  const AppendPropertyBlock& a = c.append();
  if (p.PermitLandingNormalJump && !TitleIdAllowsJump(a)) return error("%s", kNormalJumpTitleId);
  c.header.setBit(hdr::landingNormalJump, p.PermitLandingNormalJump);
  if (p.PermitLandingTmpJump) {
    if (a.AppType != kAppTypeUser || !TitleIdAllowsJump(a) || a.Secure) return error("%s", kTmpJumpTitleId);
    if (a.PrivateSaveDataSize || a.PublicSaveDataSize || a.SubBannerFile) return error("%s", kTmpJumpStorage);
  }
  c.header.setBit(hdr::landingTmpJump, p.PermitLandingTmpJump);
  if (p.RomVersion) c.header.set(hdr::romVersion, p.RomVersion & 0xFF);
  return true;
}

bool ModuleLimitsStep(FillContext& c) {
  for (const StaticLimit& limit : kStaticLimits) {
    const SpecModel& model = limit.ltd ? c.ltd : c.base;
    std::uint32_t size = OverlayDefsWord(model.arm[limit.arm], kDefsStaticSize);
    if (size > limit.max)
      return error(kStaticTooLarge, limit.name, static_cast<unsigned long>(size), static_cast<int>(limit.max));
  }
  auto ramAddress = static_cast<std::int32_t>(OverlayDefsWord(c.base.arm[kArm9], kDefsRamAddress));
  if (ramAddress < kMinArm9RamAddress) return error(kMainRamReserved, static_cast<unsigned>(kMinArm9RamAddress));
  return true;
}

bool ModuleFieldsStep(FillContext& c) {
  RomHeaderImage& h = c.header;
  for (int arm = kArm9; arm < kArmCount; arm++) {
    const ArmSection& section = c.base.arm[arm];
    const ModuleFields& f = kModuleFields[arm];
    h.set(f.entry, OverlayDefsWord(section, kDefsEntryAddress));
    h.set(f.ram, OverlayDefsWord(section, kDefsRamAddress));
    h.set(f.size, OverlayDefsWord(section, kDefsStaticSize));
    h.set(f.word3, OverlayDefsWord(section, kDefsWord3));
    h.set(f.overlaySize, static_cast<std::uint32_t>(section.overlayCount) * kOverlayTableEntrySize);
    h.set(f.moduleParam, gModuleParams.moduleParamOffset[arm]);
    SetHeaderSlot(c.base, KIND_STATIC, arm, kStaticSlots[arm]);
    SetHeaderSlot(c.base, KIND_OVERLAYTABLE, arm, kOverlayTableSlots[arm]);
  }
  h.set(hdr::fntSize, c.property().fileNameTableSize);
  h.set(hdr::fatSize, c.fileAllocEntries * kFileAllocEntrySize);
  SetHeaderSlot(c.base, KIND_FILENAME, -1, hdr::fntOffset);
  SetHeaderSlot(c.base, KIND_FILEALLOC, -1, hdr::fatOffset);
  SetHeaderSlot(c.base, KIND_BANNER, -1, hdr::bannerOffset);
  h.set(hdr::headerSize, static_cast<std::uint32_t>(h.size()));
  h.set(hdr::platformCode, gPlatform.code);
  return true;
}

bool CardRegionStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (!p.CardRegion) return error("%s", kCardRegionMissing);
  c.header.set(hdr::cardRegion, p.CardRegion);
  if (p.CardRegion == kCardRegionAll) return true;
  bool china = p.CardRegion == kCardRegionChina, korea = p.CardRegion == kCardRegionKorea;
  if (china && !p.ForChina) return error("%s", kChinaNeedsForChina);
  if (p.ForChina && !china) return error("%s", kForChinaNeedsChina);
  if (korea && !p.ForKorea) return error("%s", kKoreaNeedsForKorea);
  if (p.ForKorea && !korea) return error("%s", kForKoreaNeedsKorea);
  return true;
}

bool FillHeader(std::uint32_t fileAllocEntries) {
  FillContext context{RomHeaderImage{}, gBaseModel, gLtdModel, fileAllocEntries};
  for (FillStep step : kFillSteps)
    if (!step(context)) return false;
  return true;
}
