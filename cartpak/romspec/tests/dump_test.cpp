// The -d dump of a complete spec file: both models, in the order and forms
// the trace shows them.
#include <string>

#include "romspec/tests/spec_fixture.h"

namespace {

class ModelDump : public SpecTitle {};

constexpr const char* kTitle =
    "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/main.defs\n OverlayTable bin/main.tbl\n Elf bin/main.elf\n}\n"
    "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n"
    "Arm9Ltd {\n Static bin/main_ltd.sbin\n OverlayDefs bin/none.defs\n}\n"
    "Arm7Ltd {\n Static bin/sub_ltd.sbin\n OverlayDefs bin/none.defs\n}\n"
    "Property {\n RomHeaderLtd bin/ltd.sbin\n TitleName DEMO\n RomSize 1G\n CardRegion Japan\n"
    " WiFiConnectionIcon TRUE\n}\n"
    "AppendProperty {\n Media Nand\n GameCode ABCD\n PublicSaveDataSize 64K\n Shared2File2Size 48K\n}\n"
    "RomSpec {\n Segment All\n Fixed No\n Offset 0x200000\n File data/a.bin\n}\n"
    "Rating {\n CERO 15\n ESRB pending\n}\n";

constexpr const char* kBaseDump =
    "Arm9    :\n"
    "                Static       bin/main.sbin\n"
    "                OverlayDefs  bin/main.defs\n"
    "                OverlayTable bin/main.tbl\n"
    "                Elf          bin/main.elf\n"
    "Arm7    :\n"
    "                Static       bin/sub.sbin\n"
    "                OverlayDefs  bin/none.defs\n"
    "Segment : ROMHEADER <- bin/main_header.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : STATIC(Arm9) <- bin/main.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : OVERLAYTABLE(Arm9) <- bin/main.tbl\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : OVERLAYS(Arm9) <- bin/o.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_ID Align=512 Padding=ff\n"
    "Segment : STATIC(Arm7) <- bin/sub.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : FILENAME <- bin/main_files.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : FILEALLOC <- *FILEALLOC\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "File    : /data/a.bin <- data/a.bin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NAME Fixed=No Offset=0x00200000 Align=512 Padding=ff\n";

constexpr const char* kPropertyDump =
    "Property       :\n"
    "  RomHeader         : bin/main_header.sbin\n"
    "  RomHeaderTemplate : ./kit/rom_header.template.sbin\n"
    "  FileName          : bin/main_files.sbin\n"
    "  TitleName         : DEMO\n"
    "  RomSize           : 1G\n"
    "  RomFooterPadding  : FALSE\n"
    "  ForChina          : FALSE\n"
    "  ForKorea          : FALSE\n"
    "  PermitLandingNormalJump     : FALSE\n"
    "  PermitLandingTmpJump     : FALSE\n"
    "  RomHeaderLtd : bin/ltd.sbin\n"
    "  CardRegionCode : 0x00000001\n"
    "  Digest1BlockSize  : 1024\n"
    "  Digest2CoveredDigest1Num : 32\n"
    "  CodecMode         : ZEB\n"
    "  WiFiConnectionIcon    : TRUE\n"
    "  MXWirelessIcon        : FALSE\n"
    "  AgreeEULAFlag         : FALSE\n"
    "  AgreeEULAVersion      : 0x01\n"
    "\n"
    "AppendProperty       :\n"
    "  Media             : NAND\n"
    "  TitleID_Lo        : ABCD\n"
    "  PubSaveDataSize   : 64K\n"
    "  PrvSaveDataSize   : 0K\n"
    "  SubBannerFile     : FALSE\n"
    "  Shared2File0      : DISABLE\n"
    "  Shared2File1      : DISABLE\n"
    "  Shared2File2      : 48K\n"
    "  Shared2File3      : DISABLE\n"
    "  Shared2File4      : DISABLE\n"
    "  Shared2File5      : DISABLE\n"
    "\n";

std::string RatingDump(bool rated) {
  std::string dump = "Rating :\n";
  for (int n = 0; n < kOgnCount; ++n) {
    char line[64];
    const char* state = !rated || n > 1 ? "Disable" : n == 0 ? "Enable  15" : "Enable  RatingPending";
    std::snprintf(line, sizeof line, "  OGN[%02d] : %s\n", n, state);
    dump += line;
  }
  return dump;
}

constexpr const char* kLtdDump =
    "Arm9    :\n"
    "                Static       bin/main_ltd.sbin\n"
    "                OverlayDefs  bin/none.defs\n"
    "Arm7    :\n"
    "                Static       bin/sub_ltd.sbin\n"
    "                OverlayDefs  bin/none.defs\n"
    "Segment : ROMHEADER LTD <- bin/ltd.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=512 Padding=ff\n"
    "Segment : STATIC(Arm9) <- bin/main_ltd.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=1024 Padding=ff\n"
    "Segment : STATIC(Arm7) <- bin/sub_ltd.sbin\n"
    "entryName = (null)\n"
    "                Tag=TAGTYPE_NONE Align=1024 Padding=ff\n";

TEST_F(ModelDump, BothModelsInOrder) {
  dir_.Write("bin/main.defs", OverlayDefs({"o.sbin"}));
  dir_.Write("bin/main.tbl", OverlayTable(1));
  dir_.Write("data/a.bin", "a");
  ParseResult result = Parse(kTitle);
  ASSERT_TRUE(result.ok) << result.errors;
  diag_.SetTrace(true);
  DumpSpecModels(diag_, models_);
  std::string dump = diag_.Take();
  EXPECT_EQ(dump, std::string(kBaseDump) + kPropertyDump + RatingDump(true) + kLtdDump + kPropertyDump +
                      RatingDump(false));
}

}  // namespace
