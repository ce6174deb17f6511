// Finds the module parameter records of the static modules.
//
// A static file holds the module (its size is word 2 of the overlay
// definitions header) followed by a footer of four words: a magic, the offset
// of the module parameter record, an unused word and the offset of the
// limited module parameter record.  Each record carries a magic pair of its
// own, and every offset read from the file is checked against the file's
// length in 64-bit arithmetic, so a module shorter than its headers claim is
// never read past its end.  The ARM9 module may also carry a debug marker,
// which turns on SD card access unless the spec file decides it.
#include "header/module_params.h"

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/file_helpers.h"
#include "base/file_origins.h"
#include "base/messages.h"
#include "format/module_param_record.h"
#include "header/rom_header.h"
#include "romspec/spec_model.h"

const char kChinaMarker[] = "[SDK+QUORVANE:FORCHINA]";

namespace {
constexpr const char kDebugMarker[] = "[SDK+QUORVANE:DEBUG]";
constexpr const char* kDebugSdCardAccess = "ReadWrite";

constexpr std::size_t kWordSize = 4;
constexpr const char* kModuleSizeDiffers =
    "%s static module '%s' holds %llu bytes, but its overlay definitions '%s' give its size as %llu";

using Bytes = std::vector<std::uint8_t>;

const char* ProcessorName(int arm) { return arm == kArm9 ? "ARM9" : "ARM7"; }

// Callers check the bounds first.
std::uint32_t WordAt(const Bytes& file, std::uint64_t offset) { return LoadLe32(file.data() + offset); }

// True when [offset, offset+size) lies in the file and holds the magic pair at `magicAt`.
bool HasRecord(const Bytes& file, std::uint64_t length, std::uint64_t offset, std::uint64_t size,
               std::uint64_t magicAt, const std::uint32_t (&magic)[2]) {
  return offset + size <= length && WordAt(file, offset + magicAt) == magic[0] &&
         WordAt(file, offset + magicAt + kWordSize) == magic[1];
}

// Returns true when at least one record was found.
bool FollowFooter(Diagnostics& diag, int arm, ModuleParamRecord& params, const Bytes& file, std::uint64_t length, std::uint64_t moduleSize) {
  const char* name = ProcessorName(arm);
  if (moduleSize % kWordSize || moduleSize + kModuleFooterSize > length ||
      WordAt(file, moduleSize) != kModuleFooterMagic)
    return false;
  bool found = false;
  std::uint64_t record = WordAt(file, moduleSize + kModuleFooterParamOffset);
  if (HasRecord(file, length, record, kModuleParamRecordSize, kModuleParamMagicAt, kModuleParamMagic)) {
    params.moduleParamOffset[arm] = static_cast<std::uint32_t>(record);
    trace(diag, "%s ModuleParam    offset = %08x\n", name, params.moduleParamOffset[arm]);
    found = true;
  }
  std::uint64_t ltdRecord = WordAt(file, moduleSize + kModuleFooterLtdParamOffset);
  if (HasRecord(file, length, ltdRecord, kLtdModuleParamReadSize, kLtdModuleParamMagicAt, kLtdModuleParamMagic)) {
    params.ltdModuleParamOffset[arm] = static_cast<std::uint32_t>(ltdRecord);
    trace(diag, "%s ltdModuleParam offset = %08x\n", name, params.ltdModuleParamOffset[arm]);
    found = true;
  }
  return found;
}

// The size the overlay definitions give goes into the header; a file shorter
// than that, or longer than the module and its footer, was built apart from
// them.
void CheckModuleSize(Diagnostics& diag, int arm, const ArmSection& section, std::uint64_t length, std::uint64_t moduleSize) {
  if (moduleSize <= length && length <= moduleSize + kModuleFooterSize) return;
  warning(diag, kModuleSizeDiffers, ProcessorName(arm), section.staticFile->c_str(), static_cast<unsigned long long>(length),
          section.overlayDefsFile ? section.overlayDefsFile->c_str() : "*", static_cast<unsigned long long>(moduleSize));
  ShowFileOrigin(diag, *section.staticFile);
}

void ApplyDebugMarker(PropertyBlock& property, const Bytes& file, std::uint64_t length) {
  if (FindBytes(file.data(), length, kDebugMarker, std::strlen(kDebugMarker)) >= 0 && !property.sdCardAccessGiven)
    property.SDCardAccess = kDebugSdCardAccess;
}
}  // namespace

bool ScanStaticModule(Diagnostics& diag, SpecModel& base, int arm, ModuleParamRecord& params) {
  const ArmSection& section = base.arm[arm];
  Bytes file;
  long long size = ReadWholeFile(diag, section.staticFile ? section.staticFile->c_str() : "", file);
  if (size < 0) return error(diag, "staticFile read.\n");
  auto length = static_cast<std::uint64_t>(size);
  const std::uint64_t moduleSize = OverlayDefsWord(section, kDefsStaticSize);
  if (section.staticFile) CheckModuleSize(diag, arm, section, length, moduleSize);
  bool found = FollowFooter(diag, arm, params, file, length, moduleSize);
  if (arm == kArm9) ApplyDebugMarker(base.property, file, length);
  if (!found) trace(diag, "%s moduleParam not found.\n", ProcessorName(arm));
  return true;
}

std::optional<ModuleParamRecord> GetModuleParam(Diagnostics& diag, SpecModel& base) {
  ModuleParamRecord params;
  trace(diag, "GetModuleParam\n");
  trace(diag, "RomHeader_Short size = %08x\n", static_cast<unsigned>(kRomHeaderShortSize));
  if (!ScanStaticModule(diag, base, kArm9, params)) return trace(diag, "ARM9 error.\n"), std::nullopt;
  trace(diag, "ARM7 start\n");
  if (!ScanStaticModule(diag, base, kArm7, params)) return trace(diag, "ARM7 error.\n"), std::nullopt;
  return params;
}
