#include "security/digest_step.h"

#include <cstdint>
#include <vector>

#include "base/checked_file.h"
#include "base/messages.h"
#include "digest/digest_tables.h"
#include "format/header_fields.h"
#include "header/rom_header.h"
#include "security/finishing_image.h"
#include "security/keys.h"

bool DigestStep(const char* romPath, bool buildFlag, const KnownBlockDigests* known) {
  std::vector<std::uint8_t> key;
  if (!LoadKey(KeySetting::Digest, key)) return false;
  CheckedFile rom;
  RomHeaderImage header;
  constexpr HeaderBit kDigestedBits[] = {hdr::extendedPlatform};
  FinishingImage opened = OpenFinishedImage(romPath, kMsgRomOpen, kRomHeaderShortSize, kDigestedBits, rom, header);
  if (opened != FinishingImage::kOpen) return opened == FinishingImage::kSkipped;
  if (!DigestImage(romPath, rom, header.bytes.data(), buildFlag, key, known)) return false;
  UpdateHeaderCrc(header);
  if (!rom.WriteAt(0, header.bytes.data(), header.size()) || !rom.Close())
    return error(kMsgCantWriteFile, romPath);
  return true;
}
