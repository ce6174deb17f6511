// The digest step: keyed digests of the finished image's blocks, tables and
// static modules, written into the image and its header.
#pragma once

#include <cstdint>

#include "security/block_digests.h"

// With buildFlag the module and banner digests are computed as well; without
// it (modify mode) blocks touching an encrypted module keep their entries.
// Block digests in `known` that were made for this image's areas and key are
// taken over instead of being read back and hashed again.
bool DigestStep(const char* romPath, bool buildFlag, const KnownBlockDigests* known = nullptr);
// The digest areas and block size a header names; false when the block size
// is not one a ROM spec may set.
bool DigestAreasOf(const std::uint8_t* header, DigestAreaPlan& plan);
