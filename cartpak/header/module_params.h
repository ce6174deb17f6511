// The module parameter scan: where the module parameter records lie inside
// the two static module files, found through the footer behind each module.
#pragma once

#include <cstdint>
#include <optional>

#include "base/diagnostics.h"
#include "romspec/arm_section.h"

struct SpecModel;

// Made by GetModuleParam, read by the header filling and the image writer;
// 0 until a record is found.  Indexed by processor (kArm9, kArm7).
struct ModuleParamRecord {
  std::uint32_t moduleParamOffset[kArmCount] = {};
  std::uint32_t ltdModuleParamOffset[kArmCount] = {};
};


// Marker in the ARM9 static module of a title that links the China start-up.
extern const char kChinaMarker[];

// Scans the ARM9, then the ARM7 static module of the base model and returns
// what it found.  Fails (nothing, after the message) only when a static file
// cannot be read.
std::optional<ModuleParamRecord> GetModuleParam(Diagnostics& diag, SpecModel& base);
bool ScanStaticModule(Diagnostics& diag, SpecModel& base, int arm, ModuleParamRecord& params);
