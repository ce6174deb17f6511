// Modify mode: replaces the bytes of one file inside an existing ROM image.
#pragma once

#include <optional>
#include <outputs/pending_output.h>

#include "base/diagnostics.h"
#include "digest/digest_tables.h"

class PhaseOutputs;

// The pending copy of the image that holds the new bytes (the finishing steps
// go on with its descriptor) and the range of the image they were written
// over.
struct ModifiedRom {
  const outputs::PendingOutput* copy = nullptr;
  DigestRange replaced{};
};

// romPath names the file inside the image ("rom:/dir/name", "/dir/name",
// "dir\\name", any letter case); the source must have exactly its size.  The
// copy is a new output of `outputs`; nothing on failure, after the message.
std::optional<ModifiedRom> ModifyRom(Diagnostics& diag, PhaseOutputs& outputs, const char* romFile,
                                     const char* romPath, const char* srcFile);
