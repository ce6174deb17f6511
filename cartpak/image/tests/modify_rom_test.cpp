// Modify mode: the file is found through the image's own name and allocation
// tables, replaced in a copy of the image by a source of its exact size, and a failure
// leaves the image as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "base/phase_outputs.h"
#include "image/modify_rom.h"
#include "tests/fixtures/synthetic_image.h"
#include "tests/ordinary_user.h"
#include "tests/temp_dir.h"

namespace {

namespace syn = synthetic;

class ModifyRomTest : public ::testing::Test {
 protected:
  void SetUp() override { dir.Write("rom.srl", image); }
  bool Modify(const std::string& romPath, const std::string& source) {
    dir.Write("src.bin", source);
    CapturedDiagnostics diag;
    bool ok = false;
    {
      PhaseOutputs outputs(diag);
      ok = ModifyRom(diag, outputs, dir.Path("rom.srl").c_str(), romPath.c_str(), dir.Path("src.bin").c_str()) &&
           outputs.Commit();
    }
    messages = diag.Take();
    return ok;
  }
  std::string Replaced(int id, const std::string& source) const {
    std::string expected = image;
    expected.replace(syn::kFiles[id].start, syn::kFiles[id].size, source);
    return expected;
  }

  TempDir dir;
  std::string image = syn::Image();
  std::string messages;
};

TEST_F(ModifyRomTest, EveryPathFormNamesTheSameFile) {
  const std::string source = Bytes(syn::kFiles[2].size, 0x99);
  for (const char* path : {"rom:/data/a.bin", "ROM:/data/a.bin", "/data/a.bin", "data/a.bin",
                           "data\\a.bin", "DATA/A.BIN", "data//a.bin"}) {
    dir.Write("rom.srl", image);
    ASSERT_TRUE(Modify(path, source)) << path << messages;
    EXPECT_EQ(dir.Read("rom.srl"), Replaced(2, source)) << path;
  }
}

// File ids count file records only: x.bin follows a directory record in the
// root and still gets the root's first id plus one.
TEST_F(ModifyRomTest, FileIdsCountOnlyFileRecords) {
  struct Case {
    const char* path;
    int id;
  } cases[] = {{"a.bin", 0}, {"x.bin", 1}, {"data/y.bin", 3}};
  for (const Case& c : cases) {
    dir.Write("rom.srl", image);
    const std::string source = Bytes(syn::kFiles[c.id].size, 0x55);
    ASSERT_TRUE(Modify(c.path, source)) << c.path << messages;
    EXPECT_EQ(dir.Read("rom.srl"), Replaced(c.id, source)) << c.path;
  }
}

TEST_F(ModifyRomTest, FailuresLeaveTheImage) {
  const std::string sizeMessage =
      "Error: sizeof specified source is not equal to destination. (expected exactly 48 BYTEs)\n\n";
  struct Case {
    std::string path;
    std::size_t sourceSize;
    std::string message;
  } cases[] = {
      {"data", 0x30, "Error: specified file is none.\n\n"},
      {"data/", 0x30, "Error: specified file is none.\n\n"},
      {"a.bin/b", 0x30, "Error: specified file is none.\n\n"},
      {"data/none.bin", 0x30, "Error: specified file is none.\n\n"},
      {"data/a.bin", 0x2F, sizeMessage},
      {"data/a.bin", 0x31, sizeMessage},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Modify(c.path, Bytes(c.sourceSize, 1))) << c.path;
    EXPECT_EQ(messages, c.message) << c.path;
    EXPECT_EQ(dir.Read("rom.srl"), image) << c.path;
  }
  CapturedDiagnostics diag;
  PhaseOutputs outputs(diag);
  EXPECT_FALSE(ModifyRom(diag, outputs, dir.Path("rom.srl").c_str(), "a.bin", dir.Path("missing").c_str()));
  EXPECT_FALSE(ModifyRom(diag, outputs, dir.Path("missing.srl").c_str(), "a.bin", dir.Path("src.bin").c_str()));
}

// Modify works on a copy renamed over the image, which the directory would
// allow; an image the user may not write is still refused, and kept.
TEST_F(ModifyRomTest, AnImageTheUserMayNotWriteIsRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  dir.Write("src.bin", Bytes(syn::kFiles[2].size, 0x99));
  const std::string rom = dir.Path("rom.srl");
  chmod(rom.c_str(), 0444);
  chmod(dir.path().c_str(), 0777);
  EXPECT_EXIT(
      {
        if (!BecomeOrdinaryUser()) std::exit(3);
        StderrDiagnostics diag;
        PhaseOutputs outputs(diag);
        std::exit(ModifyRom(diag, outputs, rom.c_str(), "data/a.bin", dir.Path("src.bin").c_str()) ? 1 : 0);
      },
      testing::ExitedWithCode(0), "cannot open specified SRL file");
  EXPECT_EQ(dir.Read("rom.srl"), image);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Damaged tables: a name table or an allocation entry outside the file, or a
// file id the allocation table has no entry for.
TEST_F(ModifyRomTest, DamagedTablesEndWithAnError) {
  struct Case {
    std::uint32_t offset, value;
    std::string message;
  } cases[] = {
      {hdr::fntOffset.offset, 0xFFFFFF00, "Error: specified file is none.\n\n"},
      {syn::kFnt, 0x7FFFFFFF, "Error: specified file is none.\n\n"},
      {syn::kFat + 4, 0xFFFFFFF0, "damaged: file allocation entry out of range\n"},
      {syn::kFat, syn::kFiles[0].start + 0x20, "damaged: file allocation entry out of range\n"},
      {hdr::fatOffset.offset, 0xFFFFFFF8, "damaged: file allocation table out of range\n"},
      // a.bin is file id 0 of a table of no entries
      {hdr::fatSize.offset, 0, "damaged: file allocation table out of range\n"},
  };
  for (const Case& c : cases) {
    std::string damaged = image;
    PutWord(damaged, c.offset, c.value);
    dir.Write("rom.srl", damaged);
    EXPECT_FALSE(Modify("a.bin", Bytes(0x10, 1)));
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    EXPECT_EQ(dir.Read("rom.srl"), damaged);
  }
}

}  // namespace
