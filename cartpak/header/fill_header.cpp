// The header filling: the template, its NAND random fill and the order of
// the steps.  The steps are grouped by topic, each topic in its own file:
// fill_title.cpp, fill_rom_type.cpp, fill_region.cpp, fill_modules.cpp,
// fill_ratings.cpp and fill_access.cpp.
//
// Every check runs in a fixed order and the first failure ends the filling
// before anything is written, so a header file on disk is always one that
// passed every check.  The header stays in memory: the completion adds the
// layout's results and writes the header file once.  Each step is a small function over one FillContext;
// the order lives in one table.
#include "header/fill_header.h"

#include "base/bytes.h"
#include "base/crypto.h"
#include "header/fill_header_steps.h"

namespace {
// The NAND random fill: a linear congruential sequence seeded from the
// template's digest, so the same template always gives the same bytes.
constexpr std::size_t kRandomSeedCovered = 0x160;
constexpr std::uint32_t kRandomMultiplier = 214013;
constexpr std::uint32_t kRandomIncrement = 2531011;

using FillStep = bool (*)(FillContext& c);

constexpr FillStep kFillSteps[] = {
    ReadTemplateStep, NandRandomFillStep, TitleTextStep,   RomTypeAndSizeStep, RomSpeedTypeStep,
    RegionFlagsStep,  ChinaMarkerStep,    LandingJumpStep, ModuleLimitsStep,   ModuleFieldsStep,
    CardRegionStep,   TitleFlagsStep,     RatingsStep,     TitleIdStep,        WramMappingStep,
    KeyFlagsStep,     StorageAccessStep,  RomCacheReadStep, SaveDataAndSharedStep, LimitedModulesStep,
};
}  // namespace

void SetHeaderSlot(SpecModel& model, ItemKind kind, int arm, HeaderField field) {
  constexpr std::uint32_t kSlotUnit = 4;  // a slot counts 32-bit words
  if (RomItem* item = SegmentSlot(model, kind, arm)) item->headerSlot = field.offset / kSlotUnit;
}

bool ReadTemplateStep(FillContext& c) {
  return ReadHeaderTemplate(c.diag, c.property().RomHeaderTemplate.value_or("").c_str(), c.header);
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

std::optional<RomHeaderImage> FillHeader(Diagnostics& diag, SpecModel& base, SpecModel& ltd,
                                         std::uint32_t fileAllocEntries, const ModuleParamRecord& moduleParams,
                                         const HeaderRunInputs& run) {
  FillContext context{diag, RomHeaderImage{}, base, ltd, fileAllocEntries, moduleParams, run};
  for (FillStep step : kFillSteps)
    if (!step(context)) return std::nullopt;
  return std::move(context.header);
}
