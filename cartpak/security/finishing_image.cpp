/*
 * Turns a path into an open image and an in-memory header, or into a reason to stop, which
 * SignHeader and EncryptModules return as failure or, for a skip, success.
 */
#include "security/finishing_image.h"

#include "base/messages.h"

FinishingImage OpenFinishedImage(const char* romPath, const char* openMessage, std::size_t headerSize,
                                 std::span<const HeaderBit> required, CheckedFile& rom,
                                 RomHeaderImage& header) {
  if (!rom.Open(romPath, true)) {
    error(openMessage, romPath);
    return FinishingImage::kFailed;
  }
  header.bytes.resize(headerSize);
  if (!rom.ReadAt(0, header.bytes.data(), header.size())) {
    BadImageRead(rom, romPath, "header");
    return FinishingImage::kFailed;
  }
  // One clear bit is enough to skip; an empty list never skips.
  for (HeaderBit bit : required)
    if (!header.isSet(bit)) return FinishingImage::kSkipped;
  return FinishingImage::kOpen;
}
