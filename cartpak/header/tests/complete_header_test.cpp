// The header completion: the fields it adds from the layout, per media, and
// the ROMHEADER item's size and time.
#include <sys/stat.h>

#include "base/phase_outputs.h"
#include "base/run_settings.h"
#include "header/fill_header.h"
#include "header/rom_header.h"
#include "header/tests/header_test_util.h"
#include "romspec/spec_model.h"
#include "romspec/spec_model_internal.h"
#include "tests/temp_dir.h"

namespace {
using namespace header_test;

class CompleteHeaderTest : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  void SetUp() override {
    models_ = SpecModels{};
    ByteVector header(kRomHeaderSize, 0);
    PutWord(header, 0x084, kRomHeaderSize);
    headerPath_ = (dir_ / "main_header.sbin").string();
    header_.bytes = header;
    PropertyBlock& p = base_.property;
    p.RomHeader = headerPath_;
    p.Digest1BlockSize = 1024;
    p.Digest2CoveredDigest1Num = 32;
  }
  RomItem* AddSegment(ItemKind kind, const std::string& hostPath) {
    RomItem* item = RomAddItem(diag_, base_, ItemKindName(kind), kind, -1);
    item->hostPath = base_.texts.Keep(hostPath);
    SetSegmentSlot(base_, kind, -1, item);
    return item;
  }
  static HeaderLayout Layout() {
    HeaderLayout l;
    l.zebAreaStart = 0x00183000;
    l.mrdDigestAreaOffset = 0x4000;
    l.mrdDigestAreaSize = 0x7C000;
    l.zebDigestAreaOffset = 0x180000;
    l.zebDigestAreaSize = 0x4000;
    l.digest1TableOffset = 0x80000;
    l.digest1TableSize = 20 * 32 * 16;
    l.digest2TableOffset = 0x82800;
    l.digest2TableSize = 20 * 16;
    l.digestRegionEnd = 0x82A00;
    return l;
  }
  CapturedDiagnostics diag_;  // the sink of the model building in the fixture
  TempDir scratch_;
  fs::path dir_ = scratch_.path();
  std::string headerPath_;
  RomHeaderImage header_;  // as the filling left it
};

TEST_F(CompleteHeaderTest, AddsTheLayoutToTheHeaderFile) {
  RomItem* banner = AddSegment(KIND_BANNER, "banner.bin");
  banner->size = 9152;
  RomItem* romHeader = AddSegment(KIND_ROMHEADER, headerPath_);
  struct Case { std::int32_t media; std::uint32_t normalArea; std::uint32_t zebStart, normalEnd; } cases[] = {
      {kMediaGameCard, 0, 3, 3}, {kMediaGameCard, 1, 3, 0x8000}, {kMediaNand, 1, 0, 0}};
  for (const Case& c : cases) {
    base_.appendProperty.Media = c.media;
    base_.property.RomNormalArea = c.normalArea;
    EXPECT_EQ(CaptureErrors([this](Diagnostics& diag) {
      PhaseOutputs outputs(diag);
      EXPECT_TRUE(CompleteHeader(diag, base_, Layout(), header_, outputs) && outputs.Commit());
    }), "");
    ByteVector h = ReadFile(headerPath_);
    ASSERT_EQ(h.size(), kRomHeaderSize);
    EXPECT_EQ(Word(h, 0x092, 2), c.zebStart) << c.media << c.normalArea;
    EXPECT_EQ(Word(h, 0x090, 2), c.normalEnd) << c.media << c.normalArea;
    struct Field { std::size_t offset; std::uint32_t value; } fields[] = {
        {0x080, 0x82A00}, {0x1E0, 0x4000},  {0x1E4, 0x7C000}, {0x1E8, 0x180000}, {0x1EC, 0x4000},
        {0x1F0, 0x80000}, {0x1F4, 10240},   {0x1F8, 0x82800}, {0x1FC, 320},      {0x200, 1024},
        {0x204, 32},      {0x208, 9152},    {0x084, 0x4000},
    };
    for (const Field& f : fields) EXPECT_EQ(Word(h, f.offset), f.value) << std::hex << f.offset;
    EXPECT_EQ(romHeader->size, kRomHeaderSize);
  }
}

// The layout saw the header file before it was rewritten; the list file must
// carry the rewritten file's time, or an image phase reading it would call the
// header changed whenever a second passed in between.
TEST_F(CompleteHeaderTest, TheHeaderItemTakesTheTimeOfTheRewrittenFile) {
  RomItem* romHeader = AddSegment(KIND_ROMHEADER, headerPath_);
  constexpr std::uint32_t kTimeTheLayoutSaw = 12345;
  romHeader->hostTime = kTimeTheLayoutSaw;
  romHeader->hostFacts = HostFileFacts{kRomHeaderSize, kTimeTheLayoutSaw};
  EXPECT_EQ(CaptureErrors([this](Diagnostics& diag) {
      PhaseOutputs outputs(diag);
      EXPECT_TRUE(CompleteHeader(diag, base_, Layout(), header_, outputs) && outputs.Commit());
    }), "");
  struct stat status;
  ASSERT_EQ(stat(headerPath_.c_str(), &status), 0);
  EXPECT_EQ(romHeader->hostTime, std::uint32_t(status.st_mtime));
  ASSERT_TRUE(romHeader->hostFacts);
  EXPECT_EQ(romHeader->hostFacts->time, std::uint32_t(status.st_mtime));
}

TEST_F(CompleteHeaderTest, ProblemsWithTheHeaderItemAreReportedButDoNotFail) {
  AddSegment(KIND_ROMHEADER, dir_.string());
  EXPECT_EQ(CaptureErrors([this](Diagnostics& diag) {
      PhaseOutputs outputs(diag);
      EXPECT_TRUE(CompleteHeader(diag, base_, Layout(), header_, outputs));
    }),
            "Error: '" + dir_.string() + "' is not regular file\n");
  models_ = SpecModels{};
  base_.property.RomHeader = headerPath_;
  std::string missing = (dir_ / "missing.sbin").string();
  AddSegment(KIND_ROMHEADER, missing);
  EXPECT_EQ(CaptureErrors([this](Diagnostics& diag) {
      PhaseOutputs outputs(diag);
      EXPECT_TRUE(CompleteHeader(diag, base_, Layout(), header_, outputs));
    }), "Error: Can't get status '" + missing + "': No such file or directory\n");
}

}  // namespace
