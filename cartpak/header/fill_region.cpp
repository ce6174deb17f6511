// The header filling by topic: the region.  The Korea and China flags, the
// China start-up marker that must agree with them, the landing jumps and the
// card region.
#include "header/fill_header_steps.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/file_helpers.h"
#include "base/messages.h"
#include "header/header_tables.h"
#include "header/module_params.h"

namespace {
constexpr const char* kKoreaAndChina = "ForKorea and ForChina must be specified alternatively.";
constexpr const char* kChinaNotLinked = "OS_InitChina() is not linked, however distribution code is set to China.";
constexpr const char* kChinaLinked = "OS_InitChina() is linked, however distribution code is not set to China.";
constexpr const char* kNormalJumpTitleId = "PermitLandingNormalJump flag : TitleID specification failed.";
constexpr const char* kTmpJumpTitleId = "PermitLandingTmpJump flag : TitleID specification failed.";
constexpr const char* kTmpJumpStorage =
    "PermitLandingTmpJump flag : must be disable PublicSaveData / PrivateSaveData / SubBannerFile.";
constexpr const char* kCardRegionMissing = "\"CardRegion\" is need for ZEB.\n";
constexpr const char* kChinaNeedsForChina = "When \"CardRegion\" is China, \"ForChina\" must also be TRUE.\n";
constexpr const char* kForChinaNeedsChina = "When \"ForChina\" is TRUE, \"CardRegion\" must also be China.\n";
constexpr const char* kKoreaNeedsForKorea = "When \"CardRegion\" is Korea, \"ForKorea\" must also be TRUE.\n";
constexpr const char* kForKoreaNeedsKorea = "When \"ForKorea\" is TRUE, \"CardRegion\" must also be Korea\n";

// Both landing jumps need a title that can be launched and holds more than data.
bool TitleIdAllowsJump(const AppendPropertyBlock& a) { return a.Launch && !a.DataOnly; }
}  // namespace

bool RegionFlagsStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (!p.ForKorea) return true;
  c.header.setBit(hdr::regionKorea, true);
  return !p.ForChina || error(c.diag, "%s", kKoreaAndChina);
}

// The China start-up code leaves a marker in the ARM9 static module; the
// distribution code must agree with it.
bool ChinaMarkerStep(FillContext& c) {
  const std::string path = c.base.arm[kArm9].staticFile.value_or("");
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return true;  // unreadable: nothing to check
  std::vector<std::uint8_t> file;
  long long size = ReadWholeFile(c.diag, path.c_str(), file);
  if (size < 0) return true;
  bool marker = FindBytes(file.data(), static_cast<std::size_t>(size), kChinaMarker, std::strlen(kChinaMarker)) >= 0;
  if (!c.property().ForChina) return !marker || error(c.diag, "%s", kChinaLinked);
  if (!marker && c.append().AppType != kAppTypeSystem) return error(c.diag, "%s", kChinaNotLinked);
  c.header.setBit(hdr::regionChina, true);
  return true;
}

bool LandingJumpStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  const AppendPropertyBlock& a = c.append();
  if (p.PermitLandingNormalJump && !TitleIdAllowsJump(a)) return error(c.diag, "%s", kNormalJumpTitleId);
  c.header.setBit(hdr::landingNormalJump, p.PermitLandingNormalJump);
  if (p.PermitLandingTmpJump) {
    if (a.AppType != kAppTypeUser || !TitleIdAllowsJump(a) || a.Secure) return error(c.diag, "%s", kTmpJumpTitleId);
    if (a.PrivateSaveDataSize || a.PublicSaveDataSize || a.SubBannerFile) return error(c.diag, "%s", kTmpJumpStorage);
  }
  c.header.setBit(hdr::landingTmpJump, p.PermitLandingTmpJump);
  if (p.RomVersion) c.header.set(hdr::romVersion, p.RomVersion & 0xFF);
  return true;
}

bool CardRegionStep(FillContext& c) {
  const PropertyBlock& p = c.property();
  if (!p.CardRegion) return error(c.diag, "%s", kCardRegionMissing);
  c.header.set(hdr::cardRegion, p.CardRegion);
  if (p.CardRegion == kCardRegionAll) return true;
  bool china = p.CardRegion == kCardRegionChina, korea = p.CardRegion == kCardRegionKorea;
  if (china && !p.ForChina) return error(c.diag, "%s", kChinaNeedsForChina);
  if (p.ForChina && !china) return error(c.diag, "%s", kForChinaNeedsChina);
  if (korea && !p.ForKorea) return error(c.diag, "%s", kKoreaNeedsForKorea);
  if (p.ForKorea && !korea) return error(c.diag, "%s", kForKoreaNeedsKorea);
  return true;
}
