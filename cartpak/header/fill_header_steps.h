// The steps of the header filling, shared by its files (one per topic).  Each
// step checks one property (or a few that belong together), fills its fields
// and returns false after its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "header/fill_header.h"
#include "header/module_params.h"
#include "header/rom_header.h"
#include "romspec/spec_model.h"

struct FillContext {
  Diagnostics& diag;
  RomHeaderImage header;
  SpecModel& base;
  SpecModel& ltd;
  std::uint32_t fileAllocEntries;
  const ModuleParamRecord& moduleParams;
  const HeaderRunInputs& run;
  PropertyBlock& property() { return base.property; }
  AppendPropertyBlock& append() { return base.appendProperty; }
  bool nand() { return base.appendProperty.Media == kMediaNand; }
};

// Gives the item of that kind (and processor, -1 for none) the slot of the
// field; a model without such an item is left as it is.
void SetHeaderSlot(SpecModel& model, ItemKind kind, int arm, HeaderField field);

// A named header bit of the header being filled.
inline void Set(FillContext& c, HeaderBit bit, bool on) { c.header.setBit(bit, on); }
inline bool IsSet(const FillContext& c, HeaderBit bit) { return c.header.isSet(bit); }

// The steps; fill_header.cpp runs them in the order of its table.
// fill_header.cpp
bool ReadTemplateStep(FillContext& c);
bool NandRandomFillStep(FillContext& c);
// fill_title.cpp
bool TitleTextStep(FillContext& c);
bool TitleFlagsStep(FillContext& c);
bool TitleIdStep(FillContext& c);
// fill_rom_type.cpp
bool RomTypeAndSizeStep(FillContext& c);
bool RomSpeedTypeStep(FillContext& c);
bool RomCacheReadStep(FillContext& c);
// fill_region.cpp
bool RegionFlagsStep(FillContext& c);
bool ChinaMarkerStep(FillContext& c);
bool LandingJumpStep(FillContext& c);
bool CardRegionStep(FillContext& c);
// fill_modules.cpp
bool ModuleLimitsStep(FillContext& c);
bool ModuleFieldsStep(FillContext& c);
bool WramMappingStep(FillContext& c);
bool LimitedModulesStep(FillContext& c);
// fill_ratings.cpp
bool RatingsStep(FillContext& c);
// fill_access.cpp
bool KeyFlagsStep(FillContext& c);
bool StorageAccessStep(FillContext& c);
bool SaveDataAndSharedStep(FillContext& c);
