// The AppendProperty section: the extended-platform title values (publisher,
// media, save data sizes, shared2 files).
//
// Sizes are written as decimal digits with an optional K or M, or "disable".
// They are computed in 64 bits and refused when they do not fit in the 32-bit
// fields, so a size such as 4096M is an error rather than a silent 0 (which
// would mean "disable").  Save data sizes are moved down to the nearest valid
// size; shared2 sizes are rounded up to whole 16 KiB units (32 KiB at least).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>

#include "base/file_origins.h"
#include "base/messages.h"
#include "romspec/spec_position.h"
#include "romspec/spec_model.h"

namespace {
// What a size statement takes, for the messages about one it cannot read.
constexpr const char* kSizeForms = "a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable";
constexpr const char* kUnknownUnit = "Unknown unit '%s' after %s for %s";
}  // namespace

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint32_t kSaveDataUnit = 16 * 1024;
constexpr std::uint32_t kShared2Unit = 16 * 1024;
constexpr std::uint32_t kShared2MinimumRounded = 32768;  // smaller sizes become 32 KiB
constexpr std::uint32_t kShared2Max = 4 * 1024 * 1024;

// Valid save data sizes in KiB, rising.
constexpr std::uint32_t kValidSaveDataKiB[] = {
    16,    32,    48,    64,    80,    96,    112,   128,   160,   176,   208,   224,   256,   288,
    336,   368,   416,   464,   512,   560,   608,   672,   736,   800,   864,   944,   1024,  1104,
    1184,  1280,  1376,  1472,  1584,  1696,  1808,  1920,  2048,  2176,  2320,  2464,  2608,  2768,
    2928,  3104,  3264,  3456,  3616,  3808,  4000,  4224,  4416,  4640,  4864,  5088,  5344,  5568,
    5824,  6112,  6368,  6624,  6912,  7200,  7520,  7840,  8128,  8480,  8800,  9152,  9504,  9856,
    10208, 10592, 10976, 11392, 11776, 12224, 12640, 13056, 13504, 13952, 14432, 14912, 15392, 15872,
    16896, 17472, 17984, 18560, 19136, 19712, 20288, 20864, 21440, 22080, 22720, 23360, 24000, 24704,
    25344, 26048, 26752, 27456, 28160, 28928, 29696, 30464, 31232, 32000,
};
static_assert(std::size(kValidSaveDataKiB) == 108);

constexpr std::int32_t kDefaultPublisher = kPublisherQuorvane;

bool IsDisable(const std::string& text) {
  return text == "disable" || text == "Disable" || text == "DISABLE";
}

std::uint64_t SizeMultiplier(char unit) {
  if (unit == 'K' || unit == 'k') return kKiB;
  if (unit == 'M' || unit == 'm') return kMiB;
  return 0;
}

// The largest valid save data size not above `bytes` (0 below the smallest).
std::uint32_t ValidSaveDataSize(std::uint32_t bytes) {
  std::uint32_t kib = bytes / 1024;
  const std::uint32_t* end = std::upper_bound(std::begin(kValidSaveDataKiB), std::end(kValidSaveDataKiB), kib);
  return end == std::begin(kValidSaveDataKiB) ? 0 : *(end - 1) * 1024;
}

}  // namespace

bool ParseSizeText(Diagnostics& diag, const std::string& text, std::uint32_t& bytes) {
  bytes = 0;
  if (IsDisable(text)) return true;
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    if (value > UINT32_MAX) break;
  }
  std::uint64_t multiplier = 1;
  if (i + 1 == text.size()) multiplier = SizeMultiplier(text[i++]);
  if (i != text.size() || multiplier == 0 || value * multiplier > UINT32_MAX) {
    error(diag, "Not supported file size configuration \"%s\"\n", text.c_str());
    ShowFileOrigin(diag, text);
    ShowValuesTaken(diag, "a size", kSizeForms);
    return false;
  }
  bytes = static_cast<std::uint32_t>(value * multiplier);
  return true;
}

bool RefuseSizeUnit(Diagnostics& diag, const char* statement, const std::string& size, const std::string& unit) {
  error(diag, kUnknownUnit, unit.c_str(), size.c_str(), statement);
  ShowFileOrigin(diag, size);
  ShowValuesTaken(diag, statement, kSizeForms);
  return false;
}

bool AppendPropertyBegin(Diagnostics& diag, SpecModel& model) {
  AppendPropertyBlock& block = model.appendProperty;
  if (block.appendPropertyGiven) return error(diag, "Section 'AppendProperty' already specified");
  block.appendPropertyGiven = 1;
  block.launchGiven = block.dataOnlyGiven = block.gameCardOnGiven = block.secureGiven = 0;
  block.PublicSaveDataSize = block.PrivateSaveDataSize = 0;
  std::fill(std::begin(block.shared2Given), std::end(block.shared2Given), 0u);
  std::fill(std::begin(block.shared2SizeCode), std::end(block.shared2SizeCode), std::uint8_t{0});
  return true;
}

bool AppendSetValue(SpecModel& model, std::int32_t AppendPropertyBlock::*field, std::int32_t value) {
  model.appendProperty.*field = value;
  return true;
}

bool AppendSetFlag(SpecModel& model, std::uint32_t AppendPropertyBlock::*field,
                   std::uint32_t AppendPropertyBlock::*given, std::uint32_t value) {
  model.appendProperty.*field = value;
  if (given) model.appendProperty.*given = 1;
  return true;
}

bool AppendTitleIdLo(Diagnostics& diag, SpecModel& model, const SpecPosition& at, std::string value) {
  OptText& titleId = model.appendProperty.TitleID_Lo;
  if (titleId) return SpecReport(diag, at, "'TitleID_Lo' already set in AppendProperty");
  titleId = std::move(value);
  return true;
}

bool AppendSaveDataSize(Diagnostics& diag, SpecModel& model, bool isPublic, std::string value) {
  std::uint32_t size = 0;
  if (!ParseSizeText(diag, value, size)) return false;
  const char* name = isPublic ? "Public" : "Private";
  if (size % kSaveDataUnit != 0) {
    error(diag, "%sSaveDataSize(=%lu) must be multiple of 16K.\n", name, static_cast<unsigned long>(size));
    ShowFileOrigin(diag, value);
    return false;
  }
  std::uint32_t valid = ValidSaveDataSize(size);
  if (valid != size) {
    warning(diag, "!!!!");
    warning(diag, "!!!! %sSaveDataSize(=%luK) must be one of valid values.", name,
            static_cast<unsigned long>(size / 1024));
    warning(diag, "!!!! Now using altenate value(=%luK).", static_cast<unsigned long>(valid / 1024));
    warning(diag, "!!!!");
  }
  (isPublic ? model.appendProperty.PublicSaveDataSize : model.appendProperty.PrivateSaveDataSize) = valid;
  return true;
}

bool AppendShared2Size(Diagnostics& diag, SpecModel& model, int file, std::string value) {
  AppendPropertyBlock& block = model.appendProperty;
  std::uint32_t size = 0;
  if (!ParseSizeText(diag, value, size)) return false;
  if (block.shared2Given[file]) return false;
  block.shared2Given[file] = 1;
  if (size > kShared2Max)
    return error(diag, "Too large (%lu) size for shared2 file.\n", static_cast<unsigned long>(size)), ShowFileOrigin(diag, value),
           false;
  std::uint32_t code = 0;
  if (size != 0 && size < kShared2MinimumRounded) {
    code = 1;
    std::printf("File size (%lu) is rounded up to 32K\n", static_cast<unsigned long>(size));
  } else if (size != 0) {
    code = (size + kShared2Unit - 1) / kShared2Unit - 1;
    if (size % kShared2Unit != 0)
      std::printf("File size (%lu) is rounded up to %dK\n", static_cast<unsigned long>(size),
                  static_cast<int>((code + 1) * 16));
  }
  block.shared2SizeCode[file] = static_cast<std::uint8_t>(code);
  return true;
}

bool AppendPropertyEnd(Diagnostics& diag, SpecModels& models) {
  trace(diag, "\n\nFinalAppendProperty Check.\n\n");
  AppendPropertyBlock& block = models.base.appendProperty;
  if (block.Publisher == 0) block.Publisher = kDefaultPublisher;
  if (!block.launchGiven) block.Launch = 1;
  if (!block.dataOnlyGiven) block.DataOnly = 0;
  if (!block.gameCardOnGiven) block.GameCardOn = 0;
  if (!block.secureGiven) block.Secure = 0;
  if (block.Media != kMediaNand) {
    for (int n = 0; n < kShared2FileCount; ++n)
      if (block.shared2Given[n] || block.shared2SizeCode[n])
        return error(diag, "Only NAND applications can use shared2 files.\n");
  }
  models.ltd.appendProperty = block;
  return true;
}

void DumpAppendPropertyBlock(Diagnostics& diag, const AppendPropertyBlock& block) {
  trace(diag, "AppendProperty       :\n");
  trace(diag, "  Media             : %s\n", block.Media == kMediaNand ? "NAND" : "GameCard");
  trace(diag, "  TitleID_Lo        : %s\n", block.TitleID_Lo ? block.TitleID_Lo->c_str() : "NULL");
  trace(diag, "  PubSaveDataSize   : %dK\n", static_cast<int>(block.PublicSaveDataSize / 1024));
  trace(diag, "  PrvSaveDataSize   : %dK\n", static_cast<int>(block.PrivateSaveDataSize / 1024));
  trace(diag, "  SubBannerFile     : %s\n", block.SubBannerFile ? "TRUE" : "FALSE");
  for (int n = 0; n < kShared2FileCount; ++n) {
    if (block.shared2Given[n] && block.shared2SizeCode[n])
      trace(diag, "  Shared2File%d      : %dK\n", n, (block.shared2SizeCode[n] + 1) * 16);
    else
      trace(diag, "  Shared2File%d      : DISABLE\n", n);
  }
  trace(diag, "\n");
}
