// Whole-file reading, and the size of a regular file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/diagnostics.h"

// Reads a regular file whole, a relative name below `directory` when one is given.  `bytes`
// gets size+1 bytes, the last one 0.
// Returns the size, or -1 after "Error: Can't read '%s': REASON" (the system's
// reason, "unexpected end of file" or "not a regular file") and the line of the
// spec statement that named the file.
long long ReadWholeFile(Diagnostics& diag, const char* name, std::vector<std::uint8_t>& bytes, const std::string& directory = {});
// A relative `name` below `directory` (when one is given); an absolute name,
// or any name without a directory, as it is.  Messages keep naming `name`.
std::string PathBelow(const std::string& directory, const std::string& name);

// Size of a regular file, 0 when missing or not a regular file.  No message.
std::uint64_t RegularFileSize(const char* name);

// True when two names are equal regardless of letter case, or name the same
// existing file (another spelling, a link): writing one would destroy the other.
bool SameFile(const char* a, const char* b);
