#include "security/finishing_image.h"

#include "base/messages.h"

bool OpenFinishedImage(Diagnostics& diag, const char* romPath, FinishedImage& image) {
  image.path = romPath;
  return image.rom.Open(romPath, true) || error(diag, kMsgRomOpen, romPath);
}

bool OpenFinishedImage(Diagnostics& diag, const outputs::PendingOutput& rom, FinishedImage& image) {
  image.path = rom.finalName();
  return image.rom.Share(rom.fd()) || error(diag, kMsgRomOpen, image.path.c_str());
}

FinishingStep BeginFinishingStep(Diagnostics& diag, FinishedImage& image, std::size_t headerSize,
                                 std::span<const HeaderBit> required) {
  std::vector<std::uint8_t>& bytes = image.header.bytes;
  const std::size_t have = bytes.size();
  if (have < headerSize) {
    bytes.resize(headerSize);
    if (!image.rom.ReadAt(have, bytes.data() + have, headerSize - have)) {
      bytes.resize(have);
      BadImageRead(diag, image.rom, image.path.c_str(), "header");
      return FinishingStep::kFailed;
    }
  }
  for (HeaderBit bit : required)
    if (!image.header.isSet(bit)) return FinishingStep::kSkipped;
  return FinishingStep::kRuns;
}

bool CloseFinishedImage(Diagnostics& diag, FinishedImage& image) {
  const RomHeaderImage& header = image.header;
  if ((header.size() > 0 && !image.rom.WriteAt(0, header.bytes.data(), header.size())) || !image.rom.Close())
    return error(diag, kMsgCantWriteFile, image.path.c_str());
  return true;
}
