// The limits of the ROM file system (file ids, directories), counted while
// the spec is parsed, so that a File statement walking a host tree far too
// large stops as soon as a limit is passed instead of walking it all first.
//
// The file tree checks the same limits when it gives out the ids, with the
// same messages; counting here only makes the failure come early.  A ROM
// path's directories are counted as the file tree will create them, letters
// folded, and at most as many are kept as the limit allows, so the count
// costs a bounded amount of memory however large the tree.
#pragma once

#include "base/diagnostics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

class NameLimits {
 public:
  // An item of the base model with a ROM path; `getsFileId` is false for a
  // DllFile item.  False after the message when a limit is passed.
  bool Count(Diagnostics& diag, std::string_view romPath, bool getsFileId);

 private:
  bool CountDirectories(Diagnostics& diag, std::string_view romPath);

  std::uint64_t files_ = 0;
  std::unordered_set<std::string> directories_;  // folded, without the root
  std::string lastDirectory_;                    // of the last path counted, as given
};
