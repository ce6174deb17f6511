// The finished image the finishing steps share: opened once for rewriting in
// place, its header read once into memory, where each step changes it, and
// written back once after the last step.  A step's header bits say whether it
// has anything to do.
#pragma once

#include <cstddef>
#include <outputs/pending_output.h>
#include <span>
#include <string>

#include "base/checked_file.h"
#include "base/diagnostics.h"
#include "header/rom_header.h"

struct FinishedImage {
  std::string path;       // for messages
  CheckedFile rom;
  RomHeaderImage header;  // the bytes the steps have asked for so far
};

// Opens the image for rewriting; false after "file open error. %s".
bool OpenFinishedImage(Diagnostics& diag, const char* romPath, FinishedImage& image);
// The same for the image phase's pending image, through the descriptor it was
// written with (which its owner keeps and closes).
bool OpenFinishedImage(Diagnostics& diag, const outputs::PendingOutput& rom, FinishedImage& image);

enum class FinishingStep {
  kFailed,   // the message is printed
  kSkipped,  // a required bit is clear: nothing to do
  kRuns,     // the header holds the bytes the step reads
};

// Brings the header in memory up to its first `headerSize` bytes (read from
// the image the first time they are asked for), then tests the step's
// required bits.  Fails after the message of a failed header read
// (BadImageRead).
FinishingStep BeginFinishingStep(Diagnostics& diag, FinishedImage& image, std::size_t headerSize,
                                 std::span<const HeaderBit> required);

// Writes the header back over the image's first bytes and closes it (a shared
// descriptor stays open); false after "Can't write '%s'".
bool CloseFinishedImage(Diagnostics& diag, FinishedImage& image);
