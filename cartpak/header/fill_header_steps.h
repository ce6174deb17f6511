// The steps of the header filling, shared by its two source files.  Each
// step checks one property (or a few that belong together), fills its fields
// and returns false after its message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "header/rom_header.h"
#include "spec/spec_model.h"

struct FillContext {
  RomHeaderImage header;
  SpecModel& base;
  SpecModel& ltd;
  std::uint32_t fileAllocEntries;
  PropertyBlock& property() { return base.property; }
  AppendPropertyBlock& append() { return base.appendProperty; }
  bool nand() { return base.appendProperty.Media == kMediaNand; }
};

// Gives the item of that kind (and processor, -1 for none) the slot of the
// field; a model without such an item is left as it is.
void SetHeaderSlot(SpecModel& model, ItemKind kind, int arm, HeaderField field);

// Steps of fill_header.cpp, in order.
bool ReadTemplateStep(FillContext& c);
bool NandRandomFillStep(FillContext& c);
bool TitleTextStep(FillContext& c);
bool RomTypeAndSizeStep(FillContext& c);
bool RomSpeedTypeStep(FillContext& c);
bool RegionFlagsStep(FillContext& c);
bool ChinaMarkerStep(FillContext& c);
bool LandingJumpStep(FillContext& c);
bool ModuleLimitsStep(FillContext& c);
bool ModuleFieldsStep(FillContext& c);
bool CardRegionStep(FillContext& c);

// Steps of fill_header_access.cpp, in order.
bool TitleFlagsStep(FillContext& c);
bool RatingsStep(FillContext& c);
bool TitleIdStep(FillContext& c);
bool WramMappingStep(FillContext& c);
bool KeyFlagsStep(FillContext& c);
bool StorageAccessStep(FillContext& c);
bool RomCacheReadStep(FillContext& c);
bool SaveDataAndSharedStep(FillContext& c);
bool LimitedModulesStep(FillContext& c);
