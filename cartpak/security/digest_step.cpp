#include "security/digest_step.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/checked_file.h"
#include "base/messages.h"
#include "digest/digest_tables.h"
#include "format/header_fields.h"
#include "header/rom_header.h"
#include "security/finishing_image.h"
#include "security/keys.h"

namespace {
bool OpenAndDigest(const char* romPath, bool buildFlag, unsigned threads, const KnownBlockDigests* known,
                   std::optional<DigestRange> rewritten) {
  std::vector<std::uint8_t> key;
  if (!LoadKey(KeySetting::Digest, key)) return false;
  CheckedFile rom;
  RomHeaderImage header;
  constexpr HeaderBit kDigestedBits[] = {hdr::extendedPlatform};
  FinishingImage opened = OpenFinishedImage(romPath, kMsgRomOpen, kRomHeaderShortSize, kDigestedBits, rom, header);
  if (opened != FinishingImage::kOpen) return opened == FinishingImage::kSkipped;
  if (!DigestImage(romPath, rom, header.bytes.data(), buildFlag, key, known, threads, rewritten)) return false;
  UpdateHeaderCrc(header);
  if (!rom.WriteAt(0, header.bytes.data(), header.size()) || !rom.Close())
    return error(kMsgCantWriteFile, romPath);
  return true;
}
}  // namespace

bool DigestStep(const char* romPath, bool buildFlag, unsigned threads, const KnownBlockDigests* known) {
  return OpenAndDigest(romPath, buildFlag, threads, known, std::nullopt);
}

bool DigestStepAfterRewrite(const char* romPath, unsigned threads, DigestRange rewritten) {
  return OpenAndDigest(romPath, false, threads, nullptr, rewritten);
}
