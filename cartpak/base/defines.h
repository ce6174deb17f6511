// A run's define table (-D, -M, the environment) and $(NAME) expansion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/run_settings.h"

// The defines of one run, filled from its -D options and value files before
// its first phase and only read afterwards, so the run's threads may share it.
class DefineTable {
 public:
  // "NAME=VALUE" (or "NAME"): a new entry that hides any older one of the
  // name; traced on `diag`.
  void Define(Diagnostics& diag, const char* text);
  // Reads NAME=VALUE lines from a file, "-" for standard input; false after
  // "Cannot open file" and the system's reason.
  bool ReadValueFile(Diagnostics& diag, const char* path);
  // Newest definition, then the environment; nullopt when neither has it.
  std::optional<std::string> Lookup(const char* name) const;
  // Replaces every $(NAME) and $(NAME:m) reference (m = h, t, r, e); nullopt
  // when the result would be longer than `limit` bytes.  A name defined
  // nowhere expands to nothing and, given `undefined`, is added to it.
  std::optional<std::string> Expand(const char* text, std::size_t limit,
                                    std::vector<std::string>* undefined = nullptr) const;

 private:
  std::unordered_map<std::string, std::string> values_;  // name -> newest value
};

// TARGET_PLATFORM -> `platform`; false after its message.
bool SelectPlatform(Diagnostics& diag, const DefineTable& defines, PlatformRecord& platform);
