// How every finishing step starts: it opens the finished image for rewriting
// in place and reads the header, whose bits say whether the step has anything
// to do.
#pragma once

#include <cstddef>
#include <span>

#include "base/checked_file.h"
#include "header/rom_header.h"

enum class FinishingImage {
  kFailed,   // the message is printed
  kSkipped,  // a required bit is clear: nothing to do
  kOpen,     // the image is open and its header read
};

// Opens the image and reads its first `headerSize` bytes into `header`, then
// tests the required bits.  Fails after `openMessage` (given the path) or the
// message of a failed header read (BadImageRead).
FinishingImage OpenFinishedImage(const char* romPath, const char* openMessage, std::size_t headerSize,
                                 std::span<const HeaderBit> required, CheckedFile& rom,
                                 RomHeaderImage& header);
