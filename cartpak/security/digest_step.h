// The digest step, first of the finishing steps: the keyed digests of the
// finished image (digest/digest_tables.h) with the digest key, and the
// header's CRC over them, in the header the steps share.
#pragma once

#include "base/defines.h"
#include "digest/block_digests.h"
#include "digest/digest_tables.h"
#include "security/finishing_image.h"

// With buildFlag the module and banner digests are computed as well; without
// it (modify mode) blocks touching an encrypted module keep their entries.
// Block digests in `known` that were made for this image's areas and key are
// taken over instead of being read back and hashed again.  The blocks left
// are hashed on `threads` worker threads.
bool DigestStep(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image, bool buildFlag,
                unsigned threads,
                const KnownBlockDigests* known = nullptr);
// Modify mode, when only `rewritten` has changed since the tables were made:
// the tables are read, and only what the range reaches is digested anew
// (DigestImage); the result is that of DigestStep without the build flag on
// an image whose tables describe it.
bool DigestStepAfterRewrite(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image,
                            unsigned threads,
                            DigestRange rewritten);
