// The header filling by topic: the ratings of each organisation the card
// region holds.  This is the one check that reports every bad organisation
// before it fails, so a title with several wrong ratings is mended in one round.
#include "header/fill_header_steps.h"

#include <algorithm>

#include "base/file_origins.h"
#include "base/messages.h"
#include "header/header_tables.h"

namespace {
constexpr const char* kOgnNotInRegion = "Ogn%d can not exist in the region.";
constexpr const char* kOgnAgeUnknown = "Ogn%d does not define Rating Age %d.";
constexpr const char* kChinaRatingsFree = "For china region, ratings of all ogns are forced to set to FREE.\n";

constexpr std::uint8_t kRatingNone = 0x00;
constexpr std::uint8_t kRatingRated = 0x80;  // | age; alone it also means "free"
constexpr std::uint8_t kRatingPending = 0xC0;

// One organisation's rating byte; false after its message.
bool RatingByte(Diagnostics& diag, const OgnRating& ogn, int n, std::uint16_t mask, std::uint8_t& byte) {
  byte = kRatingNone;
  if (!ogn.set) return true;
  if (!(mask >> n & 1)) {
    error(diag, kOgnNotInRegion, n);
    if (ogn.line) ShowSpecLine(diag, ogn.line);
    return false;
  }
  if (ogn.pending) return byte = kRatingPending, true;
  if (!RatingAgeAllowed(n, ogn.age)) {
    error(diag, kOgnAgeUnknown, n, static_cast<int>(ogn.age));
    if (ogn.line) ShowSpecLine(diag, ogn.line);
    ShowValuesTaken(diag, ("Ogn" + std::to_string(n)).c_str(), RatingAges(n) + ", pending or free");
    return false;
  }
  byte = static_cast<std::uint8_t>(kRatingRated | ogn.age);
  return true;
}

bool RatedOrganisations(FillContext& c, std::uint16_t mask) {
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  bool ok = true;
  for (int n = 0; n < kOgnCount; n++) ok &= RatingByte(c.diag, c.base.rating.ogn[n], n, mask, bytes[n]);
  return ok;
}

// China titles are always rated free, whatever the Rating section said or
// whether it was given at all.
void ChinaRatingsFree(FillContext& c) {
  if (c.property().CardRegion != kCardRegionChina) return;
  trace(c.diag, "%s", kChinaRatingsFree);
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  std::fill(bytes, bytes + kOgnCount, kRatingRated);
}
}  // namespace

bool RatingsStep(FillContext& c) {
  const RatingBlock& rating = c.base.rating;
  std::uint8_t* bytes = c.header.at(hdr::ratings);
  const std::uint16_t mask = RegionRatingMask(c.property().CardRegion);
  if (!rating.ratingGiven) {
    std::fill(bytes, bytes + kOgnCount, kRatingNone);
  } else if (!rating.unnecessary) {
    if (!RatedOrganisations(c, mask)) return false;
  } else {
    for (int n = 0; n < kOgnCount; n++)
      if (mask >> n & 1) bytes[n] = kRatingRated;
    Set(c, hdr::ratingUnnecessary, true);
  }
  ChinaRatingsFree(c);
  return true;
}
