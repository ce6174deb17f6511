// The Rating section: the age rating given per rating organisation.
//
// A rating is "pending", "free" (age 0) or an age of 0 to 31; each
// organisation may be rated once.  "Unnecessary TRUE" declares that the title
// needs no rating, so any rating given alongside it is an error.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/file_origins.h"
#include "base/messages.h"
#include "romspec/spec_model.h"
#include "romspec/spec_position.h"

namespace {

constexpr std::uint32_t kMaxRatingAge = 31;

bool IsOneOf(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text == word) return true;
  return false;
}

bool AllDigits(const std::string& text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The value of a digit text, saturated so that no text overflows it.
int DecimalValue(const std::string& digits) {
  long long value = 0;
  for (char c : digits) value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
  return static_cast<int>(value);
}

}  // namespace

bool RatingBegin(Diagnostics& diag, SpecModel& model) {
  RatingBlock& rating = model.rating;
  if (rating.ratingGiven) return error(diag, "Section 'Rating' already specified");
  ResetRatingBlock(rating);
  rating.ratingGiven = 1;
  return true;
}

bool RatingOgn(Diagnostics& diag, SpecModel& model, const SpecPosition& at, int organisation, std::string value) {
  OgnRating& ogn = model.rating.ogn[organisation];
  if (ogn.set) return error(diag, "OGN%d already set in Rating", organisation), ShowSpecLine(diag, at.line), false;
  ogn.pending = 0;
  ogn.age = 0;
  if (IsOneOf(value, {"pending", "Pending", "PENDING"})) {
    ogn.pending = 1;
  } else if (!value.empty() && !IsOneOf(value, {"free", "Free", "FREE"})) {
    if (!AllDigits(value))
      return error(diag, "Not supported OGN configration \"%s\"", value.c_str()), ShowSpecLine(diag, at.line), false;
    int age = DecimalValue(value);
    if (age > static_cast<int>(kMaxRatingAge))
      return error(diag, "Not supported rating age (%d)\n", age), ShowSpecLine(diag, at.line), false;
    ogn.age = static_cast<std::uint32_t>(age);
  }
  ogn.set = 1;
  ogn.line = at.line;
  return true;
}

bool RatingUnnecessary(SpecModel& model, std::uint32_t value) {
  if (value) model.rating.unnecessary = 1;
  return true;
}

bool RatingEnd(Diagnostics& diag, SpecModel& model) {
  trace(diag, "\n\nFinalRating check.\n\n");
  const RatingBlock& rating = model.rating;
  if (!rating.unnecessary) return true;
  bool ok = true;
  for (int n = 0; n < kOgnCount; ++n) {
    if (rating.ogn[n].set) {
      error(diag, "If Unnecessary is TRUE, any rating of Ogns can not be set(Ogn %d)\n", n);
      ShowSpecLine(diag, rating.ogn[n].line);
      ok = false;
    }
  }
  return ok;
}

void DumpRatingBlock(Diagnostics& diag, const RatingBlock& rating) {
  trace(diag, "Rating :\n");
  for (int n = 0; n < kOgnCount; ++n) {
    const OgnRating& ogn = rating.ogn[n];
    if (!ogn.set)
      trace(diag, "  OGN[%02d] : Disable\n", n);
    else if (ogn.pending)
      trace(diag, "  OGN[%02d] : Enable  RatingPending\n", n);
    else
      trace(diag, "  OGN[%02d] : Enable  %d\n", n, static_cast<int>(ogn.age));
  }
}
