#include "base/run_records.h"

#include <vector>

namespace {
// Built on first use, so records of every file can join during static
// initialisation in any order.
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}
}  // namespace

RecordReset::RecordReset(void (*reset)()) { Resets().push_back(reset); }

void ResetRunRecords() {
  for (void (*reset)() : Resets()) reset();
}
