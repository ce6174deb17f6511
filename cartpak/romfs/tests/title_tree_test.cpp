// The file tree and layout steps on whole titles parsed from their spec files:
// name table bytes, overlay table file ids and the placement of both areas.
#include <gtest/gtest.h>

#include "driver/run_settings.h"
#include "image/list_file_writer.h"
#include "romfs/file_tree.h"
#include "romfs/layout.h"
#include "security/digest_sizing.h"
#include "spec/parse_driver.h"
#include "temp_dir.h"
#include "title_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Name table pieces, little-endian as written.
void Dir(Bytes& b, std::uint32_t offset, std::uint32_t firstId, std::uint32_t parent) {
  for (std::uint32_t v : {offset, offset >> 8, offset >> 16, offset >> 24, firstId, firstId >> 8, parent,
                          parent >> 8})
    b.push_back(static_cast<std::uint8_t>(v));
}
void Name(Bytes& b, const std::string& name, std::uint8_t flag = 0) {
  b.push_back(static_cast<std::uint8_t>(name.size()) | flag);
  b.insert(b.end(), name.begin(), name.end());
}
void Sub(Bytes& b, const std::string& name, std::uint32_t id) {
  Name(b, name, 0x80);
  b.push_back(static_cast<std::uint8_t>(id));
  b.push_back(static_cast<std::uint8_t>(id >> 8));
}

class TitleTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRunRecords(); }
  void TearDown() override { ResetSpecModels(); }

  // The list phase's tree and layout steps; the header file that the header
  // step would write is stood in for by a plain file.
  void RunSteps(const fixture::Title& title) {
    ASSERT_TRUE(fixture::WriteTitle(title, dir_.path()));
    dir_.Write("bin/arm9_header.sbin", std::string(0x4000, 'h'));
    InDirectory in(dir_.path());
    ASSERT_TRUE(ParseSpecFile(fixture::TitlePaths::kSpecFile));
    ASSERT_TRUE(BuildFileTree(gBaseModel, gLtdModel));
    ASSERT_TRUE(WriteNameTable(gBaseModel));
    ASSERT_TRUE(WriteOverlayTables(gBaseModel, gLtdModel));
    ASSERT_TRUE(LayoutRom(gBaseModel, gLtdModel));
    ASSERT_TRUE(WriteListFile("title.zlf"));
  }

  Bytes Read(const std::string& name) {
    std::string text = dir_.Read(name);
    return Bytes(text.begin(), text.end());
  }

  TempDir dir_;
};

TEST_F(TitleTreeTest, GameCardTitle) {
  RunSteps(fixture::GameCardTitle());
  // Overlays 0-1 (ARM9), 2 (ARM7), 3 (limited ARM9), then the files.  The
  // directories are created in the sorted order of the files that need them.
  Bytes names;
  Dir(names, 40, 4, 5);          // root: icon.bin, data, docs
  Dir(names, 64, 5, 0xF000);     // data: levels, sound
  Dir(names, 82, 5, 0xF001);     // levels: level1.dat, level2.dat
  Dir(names, 105, 7, 0xF001);    // sound: bgm.sdat
  Dir(names, 115, 8, 0xF000);    // docs: readme.txt
  Name(names, "icon.bin"), Sub(names, "data", 0xF001), Sub(names, "docs", 0xF004), names.push_back(0);
  Sub(names, "levels", 0xF002), Sub(names, "sound", 0xF003), names.push_back(0);
  Name(names, "level1.dat"), Name(names, "level2.dat"), names.push_back(0);
  Name(names, "bgm.sdat"), names.push_back(0);
  Name(names, "readme.txt"), names.push_back(0);
  EXPECT_EQ(Read("bin/arm9_files.sbin"), names);
  EXPECT_EQ(gBaseModel.property.fileNameTableSize, names.size());
  EXPECT_EQ(gFileTree.fileCount, 9u);

  // The ARM9 table has the limited overlay's entry appended; every entry got its file id.
  const Bytes arm9Table = Read("bin/arm9_table.sbin");
  ASSERT_EQ(arm9Table.size(), 96u);
  EXPECT_EQ(fixture::ReadLe32(arm9Table, 24), 0u);
  EXPECT_EQ(fixture::ReadLe32(arm9Table, 56), 1u);
  EXPECT_EQ(fixture::ReadLe32(arm9Table, 64), 2u);  // overlay id word of the limited entry
  EXPECT_EQ(fixture::ReadLe32(arm9Table, 88), 3u);
  EXPECT_EQ(fixture::ReadLe32(Read("bin/arm7_table.sbin"), 24), 2u);

  // The limited header stands on the first 512 KiB boundary behind the digest region.
  const RomItem* limitedHeader = gLtdModel.segmentSlot[0][KIND_ROMHEADER_LTD];
  EXPECT_EQ(limitedHeader->romOffset, AlignUp(gLayout.mirdaRomEnd, 0x80000));
  EXPECT_EQ(gLayout.zebAreaStart, limitedHeader->romOffset + 0x3000);
  EXPECT_EQ(gLayout.mrdDigestTop, 0x4000u);
  EXPECT_EQ(gDigestRegion.offset, gLayout.mrdDigestTop + gLayout.mrdDigestSize);
  const std::string list = dir_.Read("title.zlf");
  EXPECT_NE(list.find("\r\nF,00080000,00083000,ff,ffff,ffff,\"ltd_header.bin\",\"*\","), std::string::npos);
  EXPECT_NE(list.find(",0004,ffff,\"files/icon.bin\",\"/icon.bin\","), std::string::npos);
}

TEST_F(TitleTreeTest, NandTitle) {
  RunSteps(fixture::NandTitle());
  const RomItem* limitedHeader = gLtdModel.segmentSlot[0][KIND_ROMHEADER_LTD];
  EXPECT_EQ(limitedHeader->size, 0u);
  EXPECT_EQ(gLayout.zebAreaStart, AlignUp(gLayout.mirdaRomEnd, 1024));
  EXPECT_EQ(dir_.Read("title.zlf").find("ltd_header.bin"), std::string::npos);
}

TEST_F(TitleTreeTest, FilesOfTheZebRomAreaFollowTheLimitedModules) {
  fixture::Title title = fixture::GameCardTitle();
  title.fileStatements = {"data"};
  title.romSpecLines = {"Put ZebRom", "HostRoot files", "File icon.bin docs", "Put MirdaRom"};
  RunSteps(title);
  const std::string list = dir_.Read("title.zlf");
  std::size_t limited = list.find("\"ltd/arm7i.sbin\"");
  EXPECT_LT(list.find("\"/data/sound/bgm.sdat\""), limited);
  EXPECT_GT(list.find("\"/icon.bin\""), limited);
  EXPECT_GT(list.find("\"/docs/readme.txt\""), list.find("\"/icon.bin\""));
  // Layout order does not change file ids: icon.bin still sorts first.
  EXPECT_NE(list.find(",0004,ffff,\"files/icon.bin\""), std::string::npos);
}

}  // namespace
