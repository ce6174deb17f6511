// The layout: placement rules of one item, the areas, the digest region and
// the limited header, and the checks of the sizing pass.
#include "romfs/layout.h"

#include <gtest/gtest.h>

#include "base/bytes.h"
#include "base/messages.h"
#include "model_builder.h"
#include "digest/digest_sizing.h"
#include "romfs/file_tree.h"
#include "temp_dir.h"

using fixture::AddItem;
using fixture::ItemSpec;

namespace {

// The module parameter scan found no record in either static module.
constexpr ModuleParamOffsets kNoModuleParams = {};

class LayoutTest : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  void SetUp() override {
    models_ = SpecModels{};
    base_.property.Digest1BlockSize = 1024;
    base_.property.Digest2CoveredDigest1Num = 32;
  }
  bool Layout() {
    const std::optional<LayoutRecord> laid = LayoutRom(diag_, base_, ltd_, {kNoModuleParams, fileCount, headerSize});
    if (laid) layout = *laid;
    return laid.has_value();
  }
  std::uint32_t fileCount = 0;
  std::uint32_t headerSize = 0x4000;  // the filled header, not yet written
  LayoutRecord layout;

  // An item whose host file of `size` bytes is written into the test directory.
  RomItem& Add(SpecModel& model, ItemKind kind, int arm, const std::string& name, std::uint32_t size,
               std::uint32_t put = 0) {
    // The content does not matter, but the length does: the layout takes an item's size from its
    // host file.
    dir_.Write(name, std::string(size, 'x'));
    // `put` chooses the area: 0 places the item in the common area, 1 behind the limited modules
    // in the Zeb area.
    return AddItem(model, ItemSpec{kind, arm, dir_.Path(name), std::nullopt, put});
  }

  // A small complete title: header, both static modules, name table, file
  // allocation table, banner; limited header and limited static modules.
  void AddTitle(std::uint32_t limitedHeaderSize = kLimitedHeaderFileSize) {
    Add(base_, KIND_ROMHEADER, -1, "header.sbin", 0x4000);
    arm9_ = &Add(base_, KIND_STATIC, kArm9, "arm9.sbin", 0x3000);
    Add(base_, KIND_STATIC, kArm7, "arm7.sbin", 0x1001);
    Add(base_, KIND_FILENAME, -1, "files.sbin", 9);
    AddItem(base_, {KIND_FILEALLOC, -1, "*FILEALLOC", std::nullopt});
    Add(base_, KIND_BANNER, -1, "banner.bnr", kBannerFileSize);
    limitedHeader_ = &Add(ltd_, KIND_ROMHEADER_LTD, -1, "ltd_header.bin", limitedHeaderSize);
    Add(ltd_, KIND_STATIC, kArm9, "arm9i.sbin", 0x800);
    Add(ltd_, KIND_STATIC, kArm7, "arm7i.sbin", 0x400);
  }

  std::string LayoutError() {
    EXPECT_FALSE(Layout());
    return diag_.Take();
  }

  CapturedDiagnostics diag_;

  TempDir dir_;
  RomItem* arm9_ = nullptr;
  RomItem* limitedHeader_ = nullptr;
};

TEST_F(LayoutTest, GameCardAreasAndDigestRegion) {
  AddTitle();
  fileCount = 3;
  RomItem& file = Add(base_, KIND_FILE, -1, "a.bin", 0x123);
  RomItem& zebFile = Add(base_, KIND_FILE, -1, "z.bin", 0x10, 1);
  ASSERT_TRUE(Layout());

  // 0 header, 0x4000 arm9, 0x7000 arm7, 0x8200 names, 0x8400 FAT (24 bytes),
  // 0x8600 banner (9152 bytes up to 0xA9C0), 0xAA00 file.
  EXPECT_EQ(arm9_->romOffset, 0x4000u);
  EXPECT_EQ(file.romOffset, 0xAA00u);
  EXPECT_EQ(layout.mirdaItemsEnd, 0xAB23u);
  EXPECT_EQ(layout.mrdDigestTop, 0x4000u);
  EXPECT_EQ(layout.mrdDigestSize, 0xAC00u - 0x4000u);
  // Sizing pass from 0: limited statics (0x800 at 0, 0x400 at 0x800), then the
  // Zeb file at 0xC00 up to 0xC10, rounded to one digest block.
  EXPECT_EQ(layout.zebDigestSize, 0x1000u);
  EXPECT_EQ(layout.digestRegion.offset, 0xAC00u);
  EXPECT_EQ(layout.digestRegion.digest1Count, (0x6C00u + 0x1000u) / 1024);
  EXPECT_EQ(layout.mirdaRomEnd, layout.digestRegion.end + 512);
  EXPECT_EQ(limitedHeader_->romOffset, 0x80000u);
  EXPECT_EQ(limitedHeader_->size, 0x3000u);
  EXPECT_EQ(limitedHeader_->attributes.fixed, kFixedYes);
  EXPECT_EQ(layout.zebAreaStart, 0x83000u);
  EXPECT_EQ(layout.zebDigestTop, 0x83000u);
  EXPECT_EQ(ltd_.first->next->romOffset, 0x83000u);
  EXPECT_EQ(zebFile.romOffset, 0x83C00u);
  EXPECT_EQ(layout.zebAreaEnd, 0x83C10u);
}

TEST_F(LayoutTest, NandLimitedHeaderHasNoSize) {
  AddTitle();
  base_.appendProperty.Media = kMediaNand;
  ASSERT_TRUE(Layout());
  EXPECT_EQ(limitedHeader_->size, 0u);
  EXPECT_EQ(limitedHeader_->romOffset, AlignUp(layout.mirdaRomEnd, 1024));
  EXPECT_EQ(layout.zebAreaStart, limitedHeader_->romOffset);
}

TEST_F(LayoutTest, NandTitleTakesAnyLimitedHeaderFile) {
  AddTitle(0x10);
  base_.appendProperty.Media = kMediaNand;
  EXPECT_TRUE(Layout());
}

TEST_F(LayoutTest, PlacementRules) {
  struct Case {
    const char* rule;
    std::uint32_t firstSize;  // of the item before, which starts at 0x20000
    std::uint32_t align, offset, offsetMin;
    bool offsetGiven;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {"aligned up", 0x4001, 512, 0, 0, false, 0x24200},
      {"already aligned", 0x4000, 512, 0, 0, false, 0x24000},
      {"any alignment", 0x4001, 3000, 0, 0, false, 150000},
      {"offset equal to the current one", 0x1200, 0, 0x21200, 0, true, 0x21200},
      {"offset ahead, then aligned", 0x1200, 512, 0x21201, 0, true, 0x21400},
      {"offset min", 0x1200, 0, 0, 0x28000, false, 0x28000},
      {"offset min already passed", 0x9000, 0, 0, 0x28000, false, 0x29000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    SetUp();
    AddTitle();
    RomItem& first = Add(base_, KIND_FILE, -1, "first.bin", c.firstSize);
    first.attributes.offsetGiven = 1;  // starts right at 0x20000
    first.attributes.offset = 0x20000;
    first.attributes.align = 0;
    RomItem& item = Add(base_, KIND_FILE, -1, "item.bin", 0x10);
    item.attributes.align = c.align;
    item.attributes.offsetGiven = c.offsetGiven;
    item.attributes.offset = c.offset;
    item.attributes.offsetMin = c.offsetMin;
    ASSERT_TRUE(Layout());
    EXPECT_EQ(item.romOffset, c.expected);
  }
}

TEST_F(LayoutTest, OffsetBackwardsFails) {
  RomItem& first = Add(base_, KIND_ROMHEADER, -1, "header.sbin", 0x1200);
  headerSize = 0x1200;
  first.attributes.align = 0;
  RomItem& item = Add(base_, KIND_FILE, -1, "a.bin", 4);
  item.attributes.offsetGiven = 1;
  item.attributes.offset = 0x1000;
  EXPECT_EQ(LayoutError(),
            "Error: 'Offset' value is less than the current Offset. Can't set backward\n"
            "    Value:0x00001000  Current:0x00001200\n\n");
}

TEST_F(LayoutTest, OffsetMinInTheZebAreaCountsFromItsStart) {
  AddTitle();
  RomItem& zebFile = Add(base_, KIND_FILE, -1, "z.bin", 0x10, 1);
  zebFile.attributes.offsetMin = 0x4000;
  ASSERT_TRUE(Layout());
  EXPECT_EQ(zebFile.romOffset, layout.zebAreaStart + 0x4000);
}

TEST_F(LayoutTest, FixedDefaultResolvesBySegmentOrFile) {
  AddTitle();
  RomItem& file = Add(base_, KIND_FILE, -1, "a.bin", 1);
  RomItem& fixedFile = Add(base_, KIND_FILE, -1, "b.bin", 1);
  fixedFile.attributes.fixed = kFixedYes;
  arm9_->attributes.fixed = kFixedNo;
  RomItem* limitedArm9 = ltd_.first->next;
  limitedArm9->attributes.fixed = kFixedNo;
  ASSERT_TRUE(Layout());
  EXPECT_EQ(file.attributes.fixed, kFixedNo);
  EXPECT_EQ(fixedFile.attributes.fixed, kFixedYes);
  EXPECT_EQ(base_.first->attributes.fixed, kFixedYes);
  EXPECT_EQ(arm9_->attributes.fixed, kFixedNo);
  EXPECT_EQ(limitedArm9->attributes.fixed, kFixedYes);  // forced for the limited ARM9 module
}

TEST_F(LayoutTest, SizeChecks) {
  struct Case {
    const char* file;
    std::uint32_t size;
    bool nand;
    std::string message;
  };
  // One byte below and above the exact length, since both files must match it exactly.
  const Case cases[] = {
      {"banner.bnr", kBannerFileSize - 1, false, "ZEB application must be specified ZEB banner."},
      {"banner.bnr", kBannerFileSize + 1, false, "ZEB application must be specified ZEB banner."},
      {"ltd_header.bin", 0x2FFF, false, "RomHeaderLtd size."},
      {"ltd_header.bin", 0x3001, false, "RomHeaderLtd size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.size));
    SetUp();
    AddTitle();
    // Replaces the file after its item was added; this works because the size is read during the
    // layout.
    dir_.Write(c.file, std::string(c.size, 'x'));
    EXPECT_EQ(LayoutError(), "Error: " + c.message + "\n");
  }
}

TEST_F(LayoutTest, HostFileMustBeARegularFile) {
  AddTitle();
  RomItem& missing = AddItem(base_, {KIND_FILE, -1, dir_.Path("missing.bin"), std::nullopt});
  EXPECT_EQ(LayoutError(), "Error: Can't get status '" + missing.hostPath.str() + "': No such file or directory\n");
  missing.hostPath = base_.texts.Keep(dir_.path());
  EXPECT_EQ(LayoutError(), "Error: '" + dir_.path() + "' is not regular file\n");
}

TEST_F(LayoutTest, EmptyZebAreaFails) {
  AddTitle();
  dir_.Write("arm9i.sbin", "");
  dir_.Write("arm7i.sbin", "");
  base_.appendProperty.Media = kMediaNand;
  EXPECT_EQ(LayoutError(), "Error: ZEB-Ltd. area not exist.\n\n");
}

// A ZebRom file required just below 4 GiB fits, but the digest block behind
// it does not: rounding up would wrap to 0 and the Zeb digest area with it.
TEST_F(LayoutTest, ZebRomAreaRoundedPastFourGiBFails) {
  AddTitle();
  RomItem& zebFile = Add(base_, KIND_FILE, -1, "z.bin", 0x10, 1);
  zebFile.attributes.offsetGiven = 1;
  zebFile.attributes.offset = 0xFFFFFC00;
  EXPECT_EQ(LayoutError(), "Error: 'ZebRom area' does not fit in a 4 GiB ROM image\n");
  zebFile.attributes.offset = 0xFFFFF800;
  EXPECT_TRUE(Layout());
  EXPECT_EQ(layout.zebDigestSize, 0xFFFFFC00u);
}

TEST_F(LayoutTest, FileAllocationTableHasEightBytesPerFileId) {
  AddTitle();
  fileCount = 100;
  ASSERT_TRUE(Layout());
  const RomItem* fat = base_.segmentSlot[0][KIND_FILEALLOC];
  EXPECT_EQ(fat->size, 800u);
  EXPECT_EQ(fat->hostTime, 0u);
}

}  // namespace
