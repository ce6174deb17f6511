// Modify mode: replaces the bytes of one file inside an existing ROM image.
#pragma once

#include <optional>

#include "digest/digest_tables.h"

// romPath names the file inside the image ("rom:/dir/name", "/dir/name",
// "dir\\name", any letter case); the source must have exactly its size.
// Returns the range of the image the source was written over, nothing on
// failure.
std::optional<DigestRange> ModifyRom(const char* romFile, const char* romPath, const char* srcFile);
