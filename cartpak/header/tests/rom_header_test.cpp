// The header image: field access on both sizes, the CRC range, slots and the
// template sizes that are accepted.
#include "header/rom_header.h"

#include "header/fill_header_steps.h"
#include "header/tests/header_test_util.h"
#include "romspec/spec_model_internal.h"
#include "tests/temp_dir.h"

namespace {
using namespace header_test;

TEST(RomHeaderImage, FieldsBeyondAShortHeaderDoNotExist) {
  RomHeaderImage header{ByteVector(kRomHeaderShortSize, 0)};
  header.set(hdr::headerSize, 0x3B8);
  // The short image ends before this field, so the write is dropped and the read below gives 0;
  // neither set nor setBytes grows the image.
  header.set(hdr::headerSignature, 0xFFFFFFFF);
  header.setBytes(hdr::certificate, "CERT", 4);
  EXPECT_EQ(header.size(), kRomHeaderShortSize);
  EXPECT_EQ(header.get(hdr::headerSize), 0x3B8u);
  EXPECT_EQ(header.get(hdr::headerSignature), 0u);
  header.setBit(hdr::titleFlags, 7, true);
  // Setting the bit twice must leave 0x80 (1 << 7); a toggle would have cleared it again.
  header.setBit(hdr::titleFlags, 7, true);
  EXPECT_EQ(header.get(hdr::titleFlags), 0x80u);
  header.setBit(hdr::titleFlags, 7, false);
  EXPECT_EQ(header.get(hdr::titleFlags), 0u);
}

TEST(RomHeaderImage, CrcCoversOnlyTheFirst0x15EBytes) {
  RomHeaderImage header{ByteVector(kRomHeaderSize, 0)};
  PutText(header.bytes, 0, "123456789");
  header.bytes[0x160] = 0x55;  // beyond the CRC
  UpdateHeaderCrc(header);
  std::uint16_t crc = static_cast<std::uint16_t>(header.get(hdr::headerCrc));
  header.bytes[0x160] = 0xAA;
  UpdateHeaderCrc(header);
  EXPECT_EQ(header.get(hdr::headerCrc), crc);
  // 0x15D is the last of the 0x15E covered bytes, and a CRC changes with any single flipped bit,
  // so the inequality below does not depend on the chosen data.
  header.bytes[0x15D] ^= 1;
  UpdateHeaderCrc(header);
  EXPECT_NE(header.get(hdr::headerCrc), crc);
}

TEST(RomHeaderImage, SlotsGoToTheItemOfTheKind) {
  SpecModels models;
  CapturedDiagnostics diag;
  SpecModel& base = models.base;
  RomItem* banner = RomAddItem(diag, base, "banner.bin", KIND_BANNER, -1);
  // Ties the banner to its kind first; the header slot below is given by kind alone and has to
  // reach this item.
  SetSegmentSlot(base, KIND_BANNER, -1, banner);
  SetHeaderSlot(base, KIND_BANNER, -1, hdr::bannerOffset);
  SetHeaderSlot(base, KIND_STATIC, kArm9, hdr::arm9RomOffset);  // no such item: nothing happens
  // Checked after the call for the absent static item, so it also shows that the banner's slot was
  // left alone.
  EXPECT_EQ(banner->headerSlot, 0x1Au);
}

TEST(ReadHeaderTemplate, AcceptsOnlyTheTwoHeaderSizes) {
  TempDir scratch;
  fs::path dir = scratch.path();
  // Both valid sizes and their outer neighbours: one byte less than the short header and one more
  // than the full one.
  for (std::size_t size : {kRomHeaderSize, kRomHeaderShortSize, kRomHeaderShortSize - 1, kRomHeaderSize + 1}) {
    std::string path = WriteFile(dir / "template.sbin", ByteVector(size, 0x11));
    RomHeaderImage header;
    bool ok = false;
    // CaptureErrors returns only the printed text, so the result is carried out through ok.
    std::string printed = CaptureErrors([&](Diagnostics& diag) { ok = ReadHeaderTemplate(diag, path.c_str(), header); });
    bool valid = size == kRomHeaderSize || size == kRomHeaderShortSize;
    EXPECT_EQ(ok, valid) << size;
    EXPECT_EQ(printed, valid ? "" : "Error: File size unmatched '" + path + "'\n") << size;
    if (valid) {
      EXPECT_EQ(header.size(), size);
    }
  }
  std::string missing = (dir / "missing.sbin").string();
  RomHeaderImage header;
  EXPECT_EQ(CaptureErrors([&](Diagnostics& diag) { ReadHeaderTemplate(diag, missing.c_str(), header); }),
            "Error: Can't read '" + missing + "': No such file or directory\n");
  fs::remove_all(dir);
}
}  // namespace
