// The define table (-D, -M, the environment) and $(NAME) expansion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/run_settings.h"

// "NAME=VALUE" (or "NAME"): puts a new entry in front of the table.
void Define(const char* text);
// Reads NAME=VALUE lines from a file, "-" for standard input; false after
// "Cannot open file" and the system's reason.
bool ReadValueFile(Diagnostics& diag, const char* path);
// Newest definition, then the environment; nullopt when neither has it.
std::optional<std::string> LookupDefine(const char* name);
// Replaces every $(NAME) and $(NAME:m) reference (m = h, t, r, e); nullopt
// when the result would be longer than `limit` bytes.  A name defined
// nowhere expands to nothing and, given `undefined`, is added to it.
std::optional<std::string> ExpandDefines(const char* text, std::size_t limit,
                                         std::vector<std::string>* undefined = nullptr);
// TARGET_PLATFORM -> `platform`; false after its message.
bool SelectPlatform(PlatformRecord& platform);
// Forgets every definition (for tests).
void ResetDefines();
