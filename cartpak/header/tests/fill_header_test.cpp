// The header filling: every check with its exact message, as a table of
// cases over one valid title, and the fields each property produces.
#include "header/fill_header.h"

#include <functional>

#include "base/run_settings.h"
#include "header/module_params.h"
#include "header/rom_header.h"
#include "header/tests/header_test_util.h"
#include "romspec/spec_model.h"
#include "romspec/spec_model_internal.h"
#include "tests/temp_dir.h"

namespace {
using namespace header_test;

// Starts from one valid title, changes a few properties, runs FillHeader and compares the printed
// text and the header file with what is expected. SetUp fills the global models and writes the
// template and the ARM9 static file; Fill runs the filling and commits its output; Header reads
// the result back. Where a table of cases needs a fresh title each time, its loop calls SetUp and
// TearDown itself. Other tests call Fill several times and build on the state left by the call
// before.
constexpr std::uint32_t kFileAllocEntries = 7;

class FillHeaderTest : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  void SetUp() override {
    models_ = SpecModels{};
    UseTemplate(ByteVector(kRomHeaderSize, 0));
    PropertyBlock& p = base_.property;
    p.RomHeader = (dir_ / "main_header.sbin").string();
    p.TitleName = "SAMPLE";
    p.GameCode = "ABCD";
    p.MakerCode = "01";
    p.RomSpeedType = "1TROM";
    p.CardRegion = 1;
    p.WramMapping = "MAP2_TS_LTD";
    p.accessFlags = 0x406;
    p.AgreeEULAVersion = 1;
    p.CodecMode = "ZEB";
    p.fileNameTableSize = 0x123;
    AppendPropertyBlock& a = base_.appendProperty;
    a.Publisher = kPublisherQuorvane;
    a.Launch = 1;
    SetDefs(base_.arm[kArm9], 0x2004000, 0x2004800, 0x1000, 0x2400000);
    SetDefs(base_.arm[kArm7], 0x37F8000, 0x37F8100, 0x800, 0x3800000);
    SetDefs(ltd_.arm[kArm9], 0x2400000, 0, 0x2000, 0);
    SetDefs(ltd_.arm[kArm7], 0x2E80000, 0x2E80100, 0x400, 0);
    base_.arm[kArm9].staticFile = WriteFile(dir_ / "main.sbin", ByteVector(0x1000, 0));
  }

  static void SetDefs(ArmSection& section, std::uint32_t ram, std::uint32_t entry, std::uint32_t size,
                      std::uint32_t word3) {
    section.overlayDefsData.assign(17, 0);
    PutWord(section.overlayDefsData, 0, ram);
    PutWord(section.overlayDefsData, 4, entry);
    PutWord(section.overlayDefsData, 8, size);
    PutWord(section.overlayDefsData, 12, word3);
  }
  void UseTemplate(const ByteVector& bytes) {
    base_.property.RomHeaderTemplate = WriteFile(dir_ / "template.sbin", bytes);
  }
  RomItem* AddSegment(SpecModel& model, ItemKind kind, int arm) {
    RomItem* item = RomAddItem(diag_, model, ItemKindName(kind), kind, arm);
    SetSegmentSlot(model, kind, arm, item);
    return item;
  }
  // Runs FillHeader; returns what it printed.
  std::string Fill(bool expectOk = true) {
    bool ok = false;
    std::string printed = CaptureErrors([&](Diagnostics& diag) {
      std::optional<RomHeaderImage> filled = FillHeader(diag, base_, ltd_, kFileAllocEntries, moduleParams_, run_);
      ok = filled.has_value();
      if (filled) header_ = std::move(*filled);
    }, trace_);
    EXPECT_EQ(ok, expectOk) << printed;
    return printed;
  }
  ByteVector Header() { return header_.bytes; }

  CapturedDiagnostics diag_;  // the sink of the model building in the fixture
  TempDir scratch_;
  fs::path dir_ = scratch_.path();
  ModuleParamRecord moduleParams_;
  bool trace_ = false;
  HeaderRunInputs run_{3, false};  // ZEB-LTD
  RomHeaderImage header_;
};

TEST_F(FillHeaderTest, AValidTitleFillsItsFields) {
  RomItem* arm9 = AddSegment(base_, KIND_STATIC, kArm9);
  RomItem* banner = AddSegment(base_, KIND_BANNER, -1);
  RomItem* arm9i = AddSegment(ltd_, KIND_STATIC, kArm9);
  base_.property.TitleName = "TWELVE CHARS";
  base_.arm[kArm9].overlayCount = 3;
  moduleParams_.moduleParamOffset[kArm9] = 0x40;
  moduleParams_.ltdModuleParamOffset[kArm7] = 0x80;
  base_.rating.ratingGiven = 1;
  base_.rating.ogn[0] = {1, 0, 12};
  EXPECT_EQ(Fill(), "");
  ByteVector h = Header();
  ASSERT_EQ(h.size(), kRomHeaderSize);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 18), std::string("TWELVE CHARSABCD01"));
  struct Field { const char* name; std::size_t offset; int width; std::uint32_t value; } fields[] = {
      {"platformCode", 0x012, 1, 3},          {"romFlags", 0x01F, 1, 0},
      {"arm9EntryAddress", 0x024, 4, 0x2004800}, {"arm9RamAddress", 0x028, 4, 0x2004000},
      {"arm9Size", 0x02C, 4, 0x1000},          {"arm7EntryAddress", 0x034, 4, 0x37F8100},
      {"arm7Size", 0x03C, 4, 0x800},            {"fntSize", 0x044, 4, 0x123},
      {"fatSize", 0x04C, 4, 7 * 8},             {"arm9OverlaySize", 0x054, 4, 3 * 32},
      {"romControlNormal", 0x060, 4, 0x00010657}, {"romControlSecure", 0x064, 4, 0x081808F8},
      {"secureAreaDelay", 0x06E, 2, 0x0D7E},    {"arm9DefsWord3", 0x070, 4, 0x2400000},
      {"arm7DefsWord3", 0x074, 4, 0x3800000},   {"headerSize", 0x084, 4, 0x4000},
      {"arm9ModuleParamOffset", 0x088, 4, 0x40}, {"wramMapping first word", 0x180, 4, 0x8d898581},
      {"wramMapping byte 32", 0x1A0, 4, 0x080037c0}, {"cardRegion", 0x1B0, 4, 1},
      {"accessFlags", 0x1B8, 4, 0x406},         {"titleFlags", 0x1BF, 1, 1},
      {"arm9iRamAddress", 0x1C8, 4, 0x2400000}, {"arm9iSize", 0x1CC, 4, 0x2000},
      {"arm7iDefsWord1", 0x1D4, 4, 0x2E80100},  {"arm7iRamAddress", 0x1D8, 4, 0x2E80000},
      {"arm7iSize", 0x1DC, 4, 0x400},           {"agreeEulaVersion", 0x20E, 1, 1},
      {"arm7iModuleParamOffset", 0x21C, 4, 0x80}, {"titleIdLo", 0x230, 4, 0x41424344},
      {"titleIdHi", 0x234, 4, 0x00030000},      {"rating of ogn 0", 0x2F0, 1, 0x8C},
  };
  for (const Field& f : fields) EXPECT_EQ(Word(h, f.offset, f.width), f.value) << f.name;
  EXPECT_EQ(arm9->headerSlot, 0x08u);
  EXPECT_EQ(banner->headerSlot, 0x1Au);
  EXPECT_EQ(arm9i->headerSlot, 0x70u);
  EXPECT_EQ(base_.property.romSpeedTypeIndex, 0);
}

TEST_F(FillHeaderTest, ShortTemplateGivesAShortHeader) {
  UseTemplate(ByteVector(kRomHeaderShortSize, 0));
  base_.appendProperty.Media = kMediaNand;  // the random fill must stay inside the image
  EXPECT_EQ(Fill(), "");
  ByteVector h = Header();
  ASSERT_EQ(h.size(), kRomHeaderShortSize);
  EXPECT_EQ(Word(h, 0x084), kRomHeaderShortSize);
}

TEST_F(FillHeaderTest, NandTitlesGetAReproducibleRandomFill) {
  ByteVector templ(kRomHeaderSize, 0);
  templ[0x100] = 0x5A;
  UseTemplate(templ);
  base_.appendProperty.Media = kMediaNand;
  EXPECT_EQ(Fill(), "");
  ByteVector first = Header();
  EXPECT_EQ(Word(first, 0x234) & 4, 4u);  // the media bit of the title id
  bool allFifteenBit = true, anyNonZero = false;
  for (std::size_t i = 0x1000; i < 0x4000; i += 2) {
    allFifteenBit &= Word(first, i, 2) < 0x8000;
    anyNonZero |= Word(first, i, 2) != 0;
  }
  EXPECT_TRUE(allFifteenBit && anyNonZero);
  EXPECT_EQ(Fill(), "");
  EXPECT_EQ(Header(), first);
}

using Mutation = std::function<void(PropertyBlock&, AppendPropertyBlock&, RatingBlock&)>;

// One change to the valid title and the text it must produce; the test derives from that text
// whether the fill has to fail.
struct CheckCase {
  const char* what;
  Mutation mutate;
  const char* printed;  // exact message text; the header is written only when no "Error" is in it
};

TEST_F(FillHeaderTest, EveryCheckStopsWithItsMessage) {
  const CheckCase cases[] = {
      {"13-character title", [](auto& p, auto&, auto&) { p.TitleName = "THIRTEEN CHAR"; },
       "Error: TitleName 'THIRTEEN CHAR' should be in less than or equal 12 characters.\n"},
      {"game code of 3", [](auto& p, auto&, auto&) { p.GameCode = "ABC"; },
       "Error: GameCode 'ABC' shuold consist of 4 characters.\n"},
      {"maker code of 3", [](auto& p, auto&, auto&) { p.MakerCode = "012"; },
       "Error: MakerCode '012' shuold consist of 2 characters.\n"},
      {"rom size in lower case", [](auto& p, auto&, auto&) { p.RomSize = "1g"; }, "Error: RomSize '1g' is unknown.\n"
       "  (RomSize takes: 1M, 2M, 4M, 8M, 16M, 32M, 64M, 128M, 256M, 512M, 1G, 2G, 4G, 8G, 16G, 32G)\n"},
      {"mask rom", [](auto& p, auto&, auto&) { p.RomSpeedType = "MROM"; },
       "Error: ZEB application must be specified \"RomSpeedType 1TROM\".\n\n"},
      {"korea and china", [](auto& p, auto&, auto&) { p.ForKorea = p.ForChina = 1; },
       "Error: ForKorea and ForChina must be specified alternatively.\n"},
      {"china without the marker", [](auto& p, auto&, auto&) { p.ForChina = 1; },
       "Error: OS_InitChina() is not linked, however distribution code is set to China.\n"},
      {"normal jump of a data title", [](auto& p, auto& a, auto&) { p.PermitLandingNormalJump = a.DataOnly = 1; },
       "Error: PermitLandingNormalJump flag : TitleID specification failed.\n"},
      {"tmp jump of a title that does not launch", [](auto& p, auto& a, auto&) { p.PermitLandingTmpJump = 1, a.Launch = 0; },
       "Error: PermitLandingTmpJump flag : TitleID specification failed.\n"},
      {"tmp jump with save data", [](auto& p, auto& a, auto&) { p.PermitLandingTmpJump = 1, a.PublicSaveDataSize = 16384; },
       "Error: PermitLandingTmpJump flag : must be disable PublicSaveData / PrivateSaveData / SubBannerFile.\n"},
      {"no card region", [](auto& p, auto&, auto&) { p.CardRegion = 0; }, "Error: \"CardRegion\" is need for ZEB.\n\n"},
      {"china region without ForChina", [](auto& p, auto&, auto&) { p.CardRegion = 16; },
       "Error: When \"CardRegion\" is China, \"ForChina\" must also be TRUE.\n\n"},
      {"korea region without ForKorea", [](auto& p, auto&, auto&) { p.CardRegion = 32; },
       "Error: When \"CardRegion\" is Korea, \"ForKorea\" must also be TRUE.\n\n"},
      {"ForKorea with Japan", [](auto& p, auto&, auto&) { p.ForKorea = 1; },
       "Error: When \"ForKorea\" is TRUE, \"CardRegion\" must also be Korea\n\n"},
      {"both icons", [](auto& p, auto&, auto&) { p.WiFiConnectionIcon = p.MXWirelessIcon = 1; },
       "Error: WiFiConnectionIcon and MXWirelessIcon must be specified alternatively.\n"},
      {"ogn 0 age 13", [](auto&, auto&, auto& r) { r.ratingGiven = 1, r.ogn[0] = {1, 0, 13}; },
       "Error: Ogn0 does not define Rating Age 13.\n  (Ogn0 takes: 0, 12, 15, 17, 18, pending or free)\n"},
      {"ogn 1 in Japan", [](auto&, auto&, auto& r) { r.ratingGiven = 1, r.ogn[1] = {1, 0, 0}; },
       "Error: Ogn1 can not exist in the region.\n"},
      {"every bad rating is reported",
       [](auto&, auto&, auto& r) { r.ratingGiven = 1, r.ogn[0] = {1, 0, 7}, r.ogn[3] = {1, 1, 0}, r.ogn[9] = {1, 0, 0}; },
       "Error: Ogn0 does not define Rating Age 7.\n  (Ogn0 takes: 0, 12, 15, 17, 18, pending or free)\n"
       "Error: Ogn3 can not exist in the region.\n"
       "Error: Ogn9 can not exist in the region.\n"},
      {"secure title", [](auto&, auto& a, auto&) { a.Secure = 1; },
       "Error: TitleID_Hi : this cartpak.ZEB can't make secure app.\n\n"},
      {"system title", [](auto&, auto& a, auto&) { a.AppType = kAppTypeSystem; },
       "Error: TitleID_Hi : this cartpak.ZEB can't make system app.\n\n"},
      {"title id of 5", [](auto&, auto& a, auto&) { a.TitleID_Lo = "ABCDE"; },
       "Error: GameCode must be specified length 4bytes. : [ ABCDE ]\n\n"},
      {"unknown wram mapping", [](auto& p, auto&, auto&) { p.WramMapping = "map1"; },
       "Error: WramMapping 'map1' is unknown.\n  (WramMapping takes: MAP1, MAP2, MAP2_TS_HYB, MAP2_TS_LTD, MAP3_TS_HYB, "
       "MAP3_TS_LTD, MAP_TS_SCR, MAP4_TS_LTD)\n"},
      {"no wram mapping", [](auto& p, auto&, auto&) { p.WramMapping.reset(); },
       "Error: \"WramMapping\" is need for ZEB.\n\n"},
      {"common client key", [](auto& p, auto&, auto&) { p.CommonClientKey = 1; },
       "Error: \"CommonClientKey\" flag can't be TRUE because Application is not Secure.\n\n"},
      {"debugger key", [](auto& p, auto&, auto&) { p.CommonClientKeyForDebugger = 1; },
       "Error: \"CommonClientKeyForDebugger\" flag can't be TRUE because Application is not Secure.\n\n"},
      {"aes slot b", [](auto& p, auto&, auto&) { p.HwAESSlotB = 1; },
       "Error: \"HwAESSlotB\" flag can't be TRUE because Application is not Secure.\n\n"},
      {"aes slot c", [](auto& p, auto&, auto&) { p.HwAESSlotC = 1; },
       "Error: \"HwAESSlotC\" flag can't be TRUE because Application is not Secure.\n\n"},
      {"ssl client cert", [](auto& p, auto&, auto&) { p.HwAESSlotA_SSLClientCert = 1; },
       "Error: \"HwAESSlotA_SSLClientCert\" flag can't be TRUE because Application is not Secure.\n\n"},
      {"both jpeg signers", [](auto& p, auto&, auto&) { p.HwAESSlotB_SignJPEGForLauncher = p.HwAESSlotB_SignJPEGForUser = 1; },
       "Error: HwAESSlotB_SignJPEGForLauncher and HwAESSlotB_SignJPEGForUser must be specified alternatively.\n"},
      {"jpeg signing without storage", [](auto& p, auto&, auto&) { p.HwAESSlotB_SignJPEGForUser = 1; },
       "Error: JpegSign require SD or NAND access.\n"},
      {"unknown codec", [](auto& p, auto&, auto&) { p.CodecMode = "zeb"; }, "Error: CodecMode 'zeb' is unknown.\n  (CodecMode takes: MRD, ZEB)\n"},
      {"cached reads on 1G", [](auto& p, auto&, auto&) { p.RomSize = "1G", p.RomCacheRead = 1; },
       "Error: Need to build platform ZEB and RomSize >= 2G.\n\n"},
      {"sub banner on a card", [](auto&, auto& a, auto&) { a.SubBannerFile = 1; },
       "Error: SubBannerFile : must specify \"Media NAND\" in Property Section.\n"},
      // passing edges
      {"cached reads on 2G", [](auto& p, auto&, auto&) { p.RomSize = "2G", p.RomCacheRead = 1; }, ""},
      {"codec MRD", [](auto& p, auto&, auto&) { p.CodecMode = "MRD"; }, ""},
      {"jpeg signing with NAND access", [](auto& p, auto&, auto&) { p.HwAESSlotB_SignJPEGForUser = p.NANDAccess = 1; }, ""},
      {"jpeg signing with SD access None", [](auto& p, auto&, auto&) { p.HwAESSlotB_SignJPEGForUser = 1, p.SDCardAccess = "None"; }, ""},
      {"unknown speed type", [](auto& p, auto&, auto&) { p.RomSpeedType = "FAST"; },
       "Warning: RomSpeedType 'FAST' is unknown. (ROM Registration Data has been set to 1TROM by default.)\n"
       "  (RomSpeedType takes: 1TROM, MROM, UNDEFINED)\n"},
  };
  for (const CheckCase& c : cases) {
    SetUp();
    c.mutate(base_.property, base_.appendProperty, base_.rating);
    bool fails = std::string(c.printed).find("Error") != std::string::npos;
    EXPECT_EQ(Fill(!fails), c.printed) << c.what;
    TearDown();
  }
}

TEST_F(FillHeaderTest, StaticModuleLimitsAndMainRam) {
  struct Case { SpecModel* model; int arm; int word; std::uint32_t value; const char* printed; } cases[] = {
      {&base_, kArm9, 2, 0x27C000, ""},
      {&base_, kArm9, 2, 0x27C001, "Error: ARM9 Static module size (2605057) exceeds bootable max size (2605056).\n"},
      {&base_, kArm7, 2, 0x40001, "Error: ARM7 Static module size (262145) exceeds bootable max size (262144).\n"},
      {&ltd_, kArm9, 2, 0x280001,
       "Error: ARM9 Limited Static module size (2621441) exceeds bootable max size (2621440).\n"},
      {&ltd_, kArm7, 2, 0xFC001,
       "Error: ARM7 Limited Static module size (1032193) exceeds bootable max size (1032192).\n"},
      {&base_, kArm9, 0, 0x2003FFF,
       "Error: MAIN RAM ADDRESS must specify more than SYSTEM RESERVED AREA (0x02004000).\n"},
      {&base_, kArm9, 0, 0x80000000,
       "Error: MAIN RAM ADDRESS must specify more than SYSTEM RESERVED AREA (0x02004000).\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    PutWord(c.model->arm[c.arm].overlayDefsData, 4 * c.word, c.value);
    EXPECT_EQ(Fill(*c.printed == 0), c.printed) << c.value;
    TearDown();
  }
}

TEST_F(FillHeaderTest, ChinaMarkerMustAgreeWithTheDistribution) {
  ByteVector marked(0x1000, 0);
  PutText(marked, 0x200, "[SDK+QUORVANE:FORCHINA]");
  base_.arm[kArm9].staticFile = WriteFile(dir_ / "main.sbin", marked);
  EXPECT_EQ(Fill(false), "Error: OS_InitChina() is linked, however distribution code is not set to China.\n");

  PropertyBlock& p = base_.property;
  p.ForChina = 1;
  p.CardRegion = 0xFFFFFFFF;  // all regions: the region checks do not apply
  EXPECT_EQ(Fill(), "");
  EXPECT_EQ(Header()[0x01D], 0x80);

  p.CardRegion = 16;
  trace_ = true;
  // No organisation set, with or without a Rating section: all become free.
  struct Case { std::uint32_t ratingGiven, unnecessary; } cases[] = {{0, 0}, {1, 0}, {1, 1}};
  for (const Case& c : cases) {
    base_.rating.ratingGiven = c.ratingGiven;
    base_.rating.unnecessary = c.unnecessary;
    EXPECT_EQ(Fill(), "For china region, ratings of all ogns are forced to set to FREE.\n") << c.ratingGiven;
    ByteVector h = Header();
    EXPECT_EQ(ByteVector(h.begin() + 0x2F0, h.begin() + 0x300), ByteVector(16, 0x80)) << c.ratingGiven;
  }

  base_.rating.unnecessary = 0;
  base_.rating.ogn[0] = {1, 0, 0};  // no organisation exists in China
  EXPECT_EQ(Fill(false), "Error: Ogn0 can not exist in the region.\n");
}

TEST_F(FillHeaderTest, SpeedTypeDefaults) {
  struct Case { OptText speed; int warnSwitch; const char* printed; std::uint8_t romFlags; } cases[] = {
      {std::nullopt, 0,
       "Warning: RomSpeedType must be specified. (ROM Registration Data has been set to 1TROM by default.)\n", 0x40},
      {"UNDEFINED", 0, "", 0x40},
      {"UNDEFINED", 1,
       "Warning: RomSpeedType is 'UNDEFINED'. (ROM Registration Data has been set to 1TROM by default.)\n", 0x40},
      {"1TROM", 0, "", 0x00},
  };
  for (const Case& c : cases) {
    SetUp();
    base_.property.RomSpeedType = c.speed;
    base_.property.RomPulledOutType = "ROMID";
    run_.warnSpeedTypeUndefined = c.warnSwitch;
    EXPECT_EQ(Fill(), c.printed);
    ByteVector h = Header();
    EXPECT_EQ(h[0x01F], c.romFlags | 0x80) << c.printed;
    EXPECT_EQ(Word(h, 0x060), 0x00010657u);
    TearDown();
  }
}

TEST_F(FillHeaderTest, StorageAccessLevels) {
  struct Case {
    const char* sd; const char* photo; const char* backup; const char* printed;
    std::uint8_t control0, control1, control2; std::uint32_t accessFlags;
    bool nand = false;
  } cases[] = {
      {"true", nullptr, nullptr,
       "Warning: \"SDCardAccess\" flag can be { None, Read, Write, ReadWrite }.\nplease set one of them instead of "
       "\"true\".\n\n",
       0x08, 0x60, 0x00, 0x40406},
      {"readwrite", nullptr, nullptr, "", 0x08, 0x60, 0x00, 0x40406},
      {"FALSE", nullptr, nullptr,
       "Warning: \"SDCardAccess\" flag can be { None, Read, Write, ReadWrite }.\nplease set one of them instead of "
       "\"FALSE\".\n\n",
       0x00, 0x00, 0x00, 0x406},
      // An unknown level sets nothing and says so, with the levels.
      {"Full", nullptr, "Raed",
       "Warning: SDCardAccess 'Full' is unknown; it gives no access\n  (SDCardAccess takes: None, Read, Write, "
       "ReadWrite)\nWarning: BackupAccess 'Raed' is unknown; it gives no access\n  (BackupAccess takes: None, Read, "
       "Write, ReadWrite)\n",
       0x00, 0x00, 0x00, 0x406},
      {nullptr, "Write", nullptr, "", 0x00, 0x14, 0x00, 0x406},
      {nullptr, "read", "ReadWrite", "", 0x00, 0x88, 0x01, 0x406},
      {nullptr, nullptr, nullptr, "", 0x10, 0x00, 0x00, 0x406, true},
  };
  for (const Case& c : cases) {
    SetUp();
    PropertyBlock& p = base_.property;
    if (c.sd) p.SDCardAccess = c.sd;
    if (c.photo) p.PhotoAccess = c.photo;
    if (c.backup) p.BackupAccess = c.backup;
    p.NANDAccess = c.nand;
    EXPECT_EQ(Fill(), c.printed);
    ByteVector h = Header();
    EXPECT_EQ(h[0x1B4], c.control0) << c.sd << c.photo;
    EXPECT_EQ(h[0x1B5], c.control1) << c.sd << c.photo;
    EXPECT_EQ(h[0x1B6], c.control2) << c.sd << c.photo;
    EXPECT_EQ(Word(h, 0x1B8), c.accessFlags) << c.sd << c.photo;
    TearDown();
  }
}

TEST_F(FillHeaderTest, WramMappingDirectFileMustHold48Bytes) {
  for (std::size_t size : {47u, 48u, 49u}) {
    SetUp();
    ByteVector direct(size);
    for (std::size_t i = 0; i < size; i++) direct[i] = static_cast<std::uint8_t>(i + 1);
    std::string path = WriteFile(dir_ / "wram.bin", direct);
    base_.property.WramMappingDirect = path;
    bool ok = size == 48;
    EXPECT_EQ(Fill(ok), ok ? "" : "Error: WramMappingDirect file '" + path + "' is illegal format.\n");
    if (ok) {
      ByteVector h = Header();
      EXPECT_EQ(ByteVector(h.begin() + 0x180, h.begin() + 0x1B0), direct);
    }
    TearDown();
  }
}

TEST_F(FillHeaderTest, UnnecessaryRatingsFreeTheRegionAndKeepTheRest) {
  ByteVector templ(kRomHeaderSize, 0);
  for (int n = 0; n < 16; n++) templ[0x2F0 + n] = static_cast<std::uint8_t>(0x10 + n);
  UseTemplate(templ);
  base_.property.CardRegion = 4;  // Europe: organisations 3, 4, 6, 7
  base_.rating.ratingGiven = 1;
  base_.rating.unnecessary = 1;
  EXPECT_EQ(Fill(), "");
  ByteVector h = Header();
  ByteVector expected = {0x10, 0x11, 0x12, 0x80, 0x80, 0x15, 0x80, 0x80, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
  EXPECT_EQ(ByteVector(h.begin() + 0x2F0, h.begin() + 0x300), expected);
  EXPECT_EQ(h[0x20F], 1);
}

TEST_F(FillHeaderTest, TitleIdFromTheAppendProperties) {
  struct Case {
    std::int32_t publisher, media;
    std::uint32_t launch, dataOnly;
    OptText titleIdLo;
    std::uint32_t hi;
    const char* lo;
  } cases[] = {
      {kPublisherQuorvane, kMediaGameCard, 1, 0, std::nullopt, 0x00030000, "DCBA"},
      {kPublisherVeldrun, kMediaNand, 0, 1, "WXYZ", 0x0002000E, "ZYXW"},
  };
  for (const Case& c : cases) {
    SetUp();
    AppendPropertyBlock& a = base_.appendProperty;
    a.Publisher = c.publisher, a.Media = c.media, a.Launch = c.launch, a.DataOnly = c.dataOnly;
    a.TitleID_Lo = c.titleIdLo;
    EXPECT_EQ(Fill(), "");
    ByteVector h = Header();
    EXPECT_EQ(Word(h, 0x234), c.hi);
    EXPECT_EQ(std::string(h.begin() + 0x230, h.begin() + 0x234), c.lo);
    TearDown();
  }
}

TEST_F(FillHeaderTest, SharedFilesAndTitleFlags) {
  AppendPropertyBlock& a = base_.appendProperty;
  a.Media = kMediaNand;
  a.SubBannerFile = 1;
  a.shared2Given[0] = a.shared2Given[5] = 1;
  a.shared2SizeCode[0] = 1;
  a.shared2SizeCode[5] = 255;
  a.shared2SizeCode[2] = 9;  // not given: stays 0
  base_.property.AgreeEULAFlag = 1;
  base_.property.WiFiConnectionIcon = 1;
  base_.property.DisableDebug = 1;
  EXPECT_EQ(Fill(), "");
  ByteVector h = Header();
  EXPECT_EQ(h[0x20C], 1);
  EXPECT_EQ(h[0x214], 0);
  EXPECT_EQ(h[0x217], 255);
  EXPECT_EQ(h[0x1B4] & 0x40, 0x40);
  EXPECT_EQ(h[0x1BF], 0x01 | 0x02 | 0x04 | 0x08);
  EXPECT_EQ(h[0x01C], 0x08);
}
}  // namespace
