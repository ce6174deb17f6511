// The digest step, first of the finishing steps: the keyed digests of the
// finished image (digest/digest_tables.h) with the digest key, and the
// header's CRC over them.
#pragma once

#include "digest/block_digests.h"

// With buildFlag the module and banner digests are computed as well; without
// it (modify mode) blocks touching an encrypted module keep their entries.
// Block digests in `known` that were made for this image's areas and key are
// taken over instead of being read back and hashed again.
bool DigestStep(const char* romPath, bool buildFlag, const KnownBlockDigests* known = nullptr);
