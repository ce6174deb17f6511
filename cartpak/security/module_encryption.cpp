// Module encryption: the limited static modules are encrypted inside the
// finished image with AES-128 in counter mode, keyed by the header's first 16
// bytes and counting from the first 16 bytes of the ARM9 and ARM7 static module
// digests.  It runs after the digests and the signature, which therefore
// describe the plain modules.
//
// Only the bytes of the two areas change, so exactly those ranges are read,
// encrypted and written back in place, one bounded chunk at a time; the rest of
// the file is never rewritten, and both areas are checked against the file
// before the first byte changes.
#include "security/module_encryption.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "base/checked_file.h"
#include "base/crypto.h"
#include "base/messages.h"
#include "format/header_fields.h"
#include "header/rom_header.h"
#include "security/finishing_image.h"

namespace {
constexpr std::size_t kChunk = 1 << 16;  // a multiple of the AES block
constexpr const char* kMsgAes = "AES encrypt error.\n";

struct Area {
  std::uint32_t offset;
  std::uint32_t size;
  const std::uint8_t* counter;
  bool counts() const { return offset != 0 && size != 0; }
};

// The counter of the block `blocks` blocks into an area: the counter bytes
// are a little-endian 128-bit number.
void AdvanceCounter(const std::uint8_t* counter, std::uint64_t blocks, std::uint8_t* out) {
  unsigned carry = 0;
  for (int i = 0; i < 16; ++i) {
    unsigned add = i < 8 ? unsigned((blocks >> (8 * i)) & 0xFF) : 0;
    unsigned sum = counter[i] + add + carry;
    out[i] = std::uint8_t(sum);
    carry = sum >> 8;
  }
}

// The modules are encrypted only in a signed header that says so.
constexpr HeaderBit kEncryptedBits[] = {hdr::encryptedModules, hdr::signedHeader};

bool IsEncrypted(const std::uint8_t* header) {
  for (HeaderBit bit : kEncryptedBits)
    if (!(header[bit.field.offset] & bit.mask())) return false;
  return true;
}

std::array<Area, 2> Areas(const std::uint8_t* header) {
  return {Area{LoadLe32(header + hdr::encArea1Offset.offset), LoadLe32(header + hdr::encArea1Size.offset),
               header + hdr::arm9StaticDigest.offset},
          Area{LoadLe32(header + hdr::encArea2Offset.offset), LoadLe32(header + hdr::encArea2Size.offset),
               header + hdr::arm7StaticDigest.offset}};
}

// Decrypts the part of [offset, offset + count) inside the area, whole AES
// blocks at a time through a scratch buffer, so the range may start and end
// anywhere.
void DecryptOverlap(const std::uint8_t* key, const Area& area, std::uint64_t offset, std::uint8_t* bytes,
                    std::size_t count) {
  std::uint64_t low = std::max<std::uint64_t>(offset, area.offset);
  std::uint64_t high = std::min<std::uint64_t>(offset + count, std::uint64_t(area.offset) + area.size);
  std::uint8_t scratch[kChunk];
  for (std::uint64_t block = (low - area.offset) / kAesBlockSize * kAesBlockSize + area.offset; block < high;) {
    std::size_t length = std::size_t(std::min<std::uint64_t>(kChunk, std::uint64_t(area.offset) + area.size - block));
    std::uint64_t from = std::max(block, low), to = std::min(block + length, high);
    std::memcpy(scratch + (from - block), bytes + (from - offset), to - from);
    std::uint8_t counter[kAesBlockSize];
    AdvanceCounter(area.counter, (block - area.offset) / kAesBlockSize, counter);
    AesCtrReversed(key, counter, scratch, length);
    std::memcpy(bytes + (from - offset), scratch + (from - block), to - from);
    block += length;
  }
}

bool AreaFits(const CheckedFile& rom, const Area& area) {
  return !area.counts() || (area.size % kAesBlockSize == 0 && area.size <= kAesMaxLength &&
                            rom.Contains(area.offset, area.size));
}

bool EncryptArea(Diagnostics& diag, CheckedFile& rom, const char* romPath, const std::uint8_t* key, const Area& area) {
  std::vector<std::uint8_t> chunk(std::min<std::size_t>(kChunk, area.size));
  for (std::uint32_t done = 0; done < area.size;) {
    std::size_t count = std::min<std::size_t>(chunk.size(), area.size - done);
    std::uint8_t counter[kAesBlockSize];
    AdvanceCounter(area.counter, done / kAesBlockSize, counter);
    if (!rom.ReadAt(area.offset + done, chunk.data(), count)) return error(diag, kMsgCantReadFile, romPath);
    if (!AesCtrReversed(key, counter, chunk.data(), count)) return error(diag, kMsgAes);
    if (!rom.WriteAt(area.offset + done, chunk.data(), count)) return error(diag, kMsgCantWriteFile, romPath);
    done += std::uint32_t(count);
  }
  return true;
}
}  // namespace

bool EncryptModules(Diagnostics& diag, FinishedImage& image) {
  const FinishingStep begun = BeginFinishingStep(diag, image, kRomHeaderShortSize, kEncryptedBits);
  if (begun != FinishingStep::kRuns) return begun == FinishingStep::kSkipped;
  CheckedFile& rom = image.rom;
  const char* romPath = image.path.c_str();
  const std::uint8_t* header = image.header.bytes.data();
  // The key and counters are copied: the header bytes stay as they are.
  std::uint8_t key[kAesKeySize];
  std::memcpy(key, header, sizeof key);
  std::array<Area, 2> areas = Areas(header);
  for (const Area& area : areas)
    if (!AreaFits(rom, area)) return error(diag, kMsgDamagedRom, romPath, "module encryption area");
  for (const Area& area : areas)
    if (area.counts() && !EncryptArea(diag, rom, romPath, key, area)) return false;
  trace(diag, "outFile = %s  size = %08x\n", romPath, unsigned(rom.Size()));
  return true;
}

void DecryptModuleBytes(const std::uint8_t* header, std::uint64_t imageSize, std::uint64_t offset,
                        std::uint8_t* bytes, std::size_t count) {
  if (!IsEncrypted(header)) return;
  for (const Area& area : Areas(header)) {
    bool fits = area.size % kAesBlockSize == 0 && area.size <= kAesMaxLength &&
                std::uint64_t(area.offset) + area.size <= imageSize;
    if (area.counts() && fits && offset < std::uint64_t(area.offset) + area.size && area.offset < offset + count)
      DecryptOverlap(header, area, offset, bytes, count);
  }
}
