// The list file text, byte for byte: head lines, F, D and P lines, their order
// by area, and names the reader could not take back.
#include "listphase/list_file_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "model_builder.h"
#include "digest/digest_sizing.h"
#include "romfs/file_tree.h"
#include "romfs/layout.h"

using fixture::AddItem;
using fixture::ItemSpec;

namespace {

class ListFileWriterTest : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  std::uint32_t fileCount_ = 2;
  DigestRegion region_;
  void SetUp() override {
    models_ = SpecModels{};
    PropertyBlock& p = base_.property;
    p.RomHeader = "bin/main_header.sbin";
    p.FileName = "bin/main_files.sbin";
    p.Digest1BlockSize = 1024;
    ArmSection& arm9 = base_.arm[kArm9];
    arm9.staticFile = "bin/main.sbin";
    arm9.overlayDefsFile = "bin/main_defs.sbin";
    arm9.overlayTableFile = "bin/main_table.sbin";
    arm9.overlayDir = "bin";
    arm9.elfFile = "main.elf";
    ArmSection& arm7 = base_.arm[kArm7];
    arm7.staticFile = "sub.sbin";
    arm7.overlayDefsFile = "sub_defs.sbin";
    arm7.overlayDir = ".";
  }

  RomItem& Place(SpecModel& model, ItemSpec spec, std::uint32_t offset, std::uint32_t size) {
    RomItem& item = AddItem(model, spec);
    item.romOffset = offset;
    item.size = size;
    item.hostTime = 0x6571C2E0;
    item.attributes.fixed = spec.kind == KIND_FILE ? kFixedNo : kFixedYes;
    return item;
  }

  std::string Text() {
    std::string text;
    CapturedDiagnostics diag;
    EXPECT_TRUE(ListFileText(diag, base_, ltd_, fileCount_, region_, "/home/title", text));
    return text;
  }
};

constexpr const char* kHead =
    "#ZLF --- ZEBROM List File\r\n"
    "T,\"/home/title\"\r\n"
    "V,1.1\r\n"
    "H,\"bin/main_header.sbin\",\"bin/main_files.sbin\",2\r\n"
    "9,\"main.elf\",\"bin/main.sbin\",\"bin/main_table.sbin\",\"bin/main_defs.sbin\",\"bin\"\r\n"
    "7,\"*\",\"sub.sbin\",\"*\",\"sub_defs.sbin\",\".\"\r\n"
    "\r\n"
    "# File Images\r\n";

TEST_F(ListFileWriterTest, LinesInRomOrder) {
  RomItem& header = Place(base_, {KIND_ROMHEADER, -1, "bin/main_header.sbin", std::nullopt}, 0, 0x4000);
  header.attributes.padding = 0;
  Place(base_, {KIND_STATIC, kArm9, "bin/main.sbin", std::nullopt}, 0x4000, 0x1234).headerSlot = 8;
  RomItem& zebFile = Place(base_, {KIND_FILE, -1, "files/z.bin", "/z.bin", 1}, 0x83000, 0x10);
  zebFile.fileId = 1;
  RomItem& file = Place(base_, {KIND_FILE, -1, "files/a.bin", "/a.bin"}, 0x5400, 0x21);
  file.fileId = 0;
  file.attributes.padding = 0xA5;
  ltd_.isLtd = true;
  Place(ltd_, {KIND_ROMHEADER_LTD, -1, "ltd.bin", std::nullopt}, 0x80000, 0x3000);
  RomItem& limited = Place(ltd_, {KIND_STATIC, kArm9, "ltd/main.sbin", std::nullopt, 0, 1024},
                           0x83000 - 0x400, 0x400);
  limited.headerSlot = 0x70;
  limited.attributes.padding = 0x00;
  region_ = ComputeDigestRegion(0x5421, 100 * 1024, 1024, 32);

  EXPECT_EQ(Text(), std::string(kHead) +
                        "F,00000000,00004000,00,ffff,ffff,\"bin/main_header.sbin\",\"*\",6571c2e0,512,1\r\n"
                        "F,00004000,00005234,ff,ffff,0008,\"bin/main.sbin\",\"*\",6571c2e0,512,1\r\n"
                        "F,00005400,00005421,a5,0000,ffff,\"files/a.bin\",\"/a.bin\",6571c2e0,512,0\r\n"
                        "P,00005800,00005fd0,ff\r\n"
                        "P,00005fd0,00006200,00\r\n"
                        "P,00006200,00006400,ff\r\n"
                        "F,00080000,00083000,ff,ffff,ffff,\"ltd.bin\",\"*\",6571c2e0,512,1\r\n"
                        "F,00082c00,00083000,00,ffff,0070,\"ltd/main.sbin\",\"*\",6571c2e0,1024,1\r\n"
                        "F,00083000,00083010,ff,0001,ffff,\"files/z.bin\",\"/z.bin\",6571c2e0,512,0\r\n"
                        "P,00083010,00083400,ff\r\n"
                        "#\r\n");
}

TEST_F(ListFileWriterTest, NandLimitedHeaderAndEmptyDigestParts) {
  base_.appendProperty.Media = kMediaNand;
  Place(base_, {KIND_ROMHEADER, -1, "h.sbin", std::nullopt}, 0, 0x4000).attributes.padding = 0x11;
  Place(ltd_, {KIND_ROMHEADER_LTD, -1, "ltd.bin", std::nullopt}, 0x6400, 0);
  // 32 entries fill one group exactly: no zero filler line.
  region_ = ComputeDigestRegion(0x4000, 32 * 1024, 1024, 32);
  EXPECT_EQ(Text(), std::string(kHead) +
                        "F,00000000,00004000,11,ffff,ffff,\"h.sbin\",\"*\",6571c2e0,512,1\r\n"
                        "P,00004000,00004280,ff\r\n"
                        "P,00004280,00004600,ff\r\n"
                        "P,00004600,00004800,11\r\n"
                        "#\r\n");
}

TEST_F(ListFileWriterTest, DllLines) {
  RomItem& arm9Lib = Place(base_, {KIND_FILE, -1, "dll/lib9", "/lib9.dll"}, 0x4000, 4);
  arm9Lib.attributes.isDll = 1;
  arm9Lib.name = base_.texts.Keep("ARM");
  RomItem& user = Place(base_, {KIND_FILE, -1, "dll/lib7.bin", "/lib7.bin"}, 0x4200, 4);
  user.fileId = 3;
  RomItem& arm7Lib = Place(base_, {KIND_FILE, -1, "dll/lib7", "/lib7.dll"}, 0x4400, 4);
  arm7Lib.attributes.isDll = 1;
  arm7Lib.name = base_.texts.Keep("arm9");  // letter case counts: not ARM9
  region_ = ComputeDigestRegion(0x4600, 1024, 1024, 32);
  const std::string text = Text();
  // lib9 comes first in the list, so it names no file id; lib7.bin precedes lib7.
  EXPECT_NE(text.find("\r\nD,ffff,\"/lib9.dll\",9\r\nF,00004200,"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\nD,0003,\"/lib7.dll\",7\r\nP,"), std::string::npos) << text;
}

// The D line's file id, looked up the literal way: the first item of the list
// whose host path begins with the DllFile item's host path.
TEST_F(ListFileWriterTest, DllFileIdsMatchALinearSearchOnRandomLists) {
  std::mt19937 random(7);
  const char* const parts[] = {"a", "ab", "b", "a/", "b/c"};
  for (int round = 0; round < 200; ++round) {
    SetUp();
    std::vector<RomItem*> dlls;
    for (int i = 0, count = 1 + static_cast<int>(random() % 10); i < count; ++i) {
      std::string host = std::string(parts[random() % 5]) + parts[random() % 5];
      RomItem& item = Place(base_, {KIND_FILE, -1, host, "/r" + std::to_string(i)}, 0x4000, 0);
      item.fileId = static_cast<std::uint32_t>(i);
      if (random() % 3 == 0) {
        item.attributes.isDll = 1;
        item.fileId = kNoFileId;
        dlls.push_back(&item);
      }
    }
    region_ = ComputeDigestRegion(0x4000, 1024, 1024, 32);
    const std::string text = Text();
    for (const RomItem* dll : dlls) {
      std::uint32_t id = kNoFileId;
      for (const RomItem* item = base_.first; item; item = item->next)
        if (item->hostPath.view().substr(0, dll->hostPath.size()) == dll->hostPath.view()) {
          id = item->fileId;
          break;
        }
      char line[64];
      std::snprintf(line, sizeof line, "\r\nD,%04x,\"%s\",7\r\n", id, dll->romPath.c_str());
      EXPECT_NE(text.find(line), std::string::npos) << round << line;
    }
  }
}

TEST_F(ListFileWriterTest, RefusesNamesTheReaderCannotTakeBack) {
  const std::string names[] = {"a\"b", "a\nb", "a\rb", std::string(1025, 'n')};
  for (const std::string& name : names) {
    SetUp();
    Place(base_, {KIND_FILE, -1, name, "/x"}, 0, 4);
    std::string text;
    CapturedDiagnostics diag;
    EXPECT_FALSE(ListFileText(diag, base_, ltd_, fileCount_, region_, "/home/title", text));
    EXPECT_EQ(diag.Text(),
              "Error: '" + name + "' can't be written into a list file\n");
  }
}

}  // namespace
