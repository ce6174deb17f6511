#include "security/digest_step.h"

#include <algorithm>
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
// Bytes of a rewritten range per worker thread: below a few megabytes the
// threads would cost more than the hashing they share.
constexpr std::uint64_t kRewrittenBytesPerThread = 4 << 20;

bool DigestFinishedImage(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image,
                         bool buildFlag, unsigned threads, const KnownBlockDigests* known,
                         std::optional<DigestRange> rewritten) {
  std::vector<std::uint8_t> key;
  if (!LoadKey(diag, settingsDir, defines, KeySetting::Digest, key)) return false;
  constexpr HeaderBit kDigestedBits[] = {hdr::extendedPlatform};
  const FinishingStep begun = BeginFinishingStep(diag, image, kRomHeaderShortSize, kDigestedBits);
  if (begun != FinishingStep::kRuns) return begun == FinishingStep::kSkipped;
  if (!DigestImage(diag, image.path.c_str(), image.rom, image.header.bytes.data(), buildFlag, key, known, threads,
                   rewritten))
    return false;
  UpdateHeaderCrc(image.header);
  return true;
}
}  // namespace

bool DigestStep(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image, bool buildFlag,
                unsigned threads, const KnownBlockDigests* known) {
  return DigestFinishedImage(diag, settingsDir, defines, image, buildFlag, threads, known, std::nullopt);
}

bool DigestStepAfterRewrite(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image,
                            unsigned threads, DigestRange rewritten) {
  const std::uint64_t wanted = std::max<std::uint64_t>(1, rewritten.size / kRewrittenBytesPerThread);
  return DigestFinishedImage(diag, settingsDir, defines, image, false,
                             unsigned(std::min<std::uint64_t>(threads, wanted)), nullptr, rewritten);
}
