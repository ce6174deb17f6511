// End to end: the header file that `cartpak -l` writes for the builder's
// game-card and NAND titles, with the program's own template and a short one,
// and header checks that end the list phase.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/title_builder.h"
#include "run_cartpak.h"

namespace {
constexpr const char* kHeaderFile = "bin/arm9_header.sbin";  // named after the ARM9 static module

std::uint32_t Field(const std::string& header, std::size_t offset, int width = 4) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) value = value << 8 | static_cast<std::uint8_t>(header.at(offset + i));
  return value;
}

// Writes the title, runs the list phase on it and returns the header file.
std::string ListHeader(const TempDir& dir, const fixture::Title& title) {
  EXPECT_TRUE(fixture::WriteTitle(title, dir.path()));
  const CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "title.rsf", "title.zlf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return dir.Read(kHeaderFile);
}

TEST(EndToEndHeader, GameCardAndNandTitles) {
  struct Case { const char* what; fixture::Title title; bool nand; } cases[] = {
      {"game card", fixture::GameCardTitle(), false}, {"NAND", fixture::NandTitle(), true}};
  for (const Case& c : cases) {
    TempDir dir;
    const std::string header = ListHeader(dir, c.title);
    ASSERT_EQ(header.size(), 0x4000u) << c.what;
    EXPECT_EQ(header.substr(0, 18), std::string("SAMPLETITLE\0SMPJ01", 18)) << c.what;
    EXPECT_EQ(Field(header, 0x084), 0x4000u) << c.what;
    EXPECT_EQ(Field(header, 0x028), 0x02004000u) << c.what;
    EXPECT_EQ(Field(header, 0x02C), 0x4800u) << c.what;
    EXPECT_EQ(Field(header, 0x054), 3 * 32u) << c.what;  // two base overlays and one limited one
    for (std::size_t offset : {0x088, 0x08C}) EXPECT_EQ(Field(header, offset), fixture::kModuleParamOffset);
    for (std::size_t offset : {0x218, 0x21C})
      EXPECT_EQ(Field(header, offset), fixture::kLtdModuleParamOffset) << c.what;
    EXPECT_EQ(Field(header, 0x1B5, 1) & 0x60, 0x60u) << c.what;  // the debug marker opened SD card access
    EXPECT_EQ(Field(header, 0x234) & 4, c.nand ? 4u : 0u) << c.what;
    EXPECT_EQ(header.substr(0x230, 4), "JPMS") << c.what;  // the game code reversed
    EXPECT_EQ(Field(header, 0x092, 2) != 0, !c.nand) << c.what;
    EXPECT_EQ(Field(header, 0x090, 2), Field(header, 0x092, 2)) << c.what;
    EXPECT_NE(Field(header, 0x080), 0u) << c.what;                      // end of the digest region
    EXPECT_EQ(Field(header, 0x208), fixture::kBannerSize) << c.what;
    EXPECT_EQ(header.find_first_not_of('\0', 0x1000) != std::string::npos, c.nand) << c.what;
  }
}

TEST(EndToEndHeader, AShortTemplateGivesAShortHeaderFile) {
  fixture::Title title = fixture::GameCardTitle();
  title.templateSize = 0x3B8;
  TempDir dir;
  const std::string header = ListHeader(dir, title);
  ASSERT_EQ(header.size(), 0x3B8u);
  EXPECT_EQ(Field(header, 0x084), 0x3B8u);
}

TEST(EndToEndHeader, HeaderChecksStopTheListPhase) {
  struct Case { std::vector<std::string> propertyLines; fixture::Title title; const char* err; } cases[] = {
      {{"CodecMode BOGUS"}, fixture::GameCardTitle(), "Error: CodecMode 'BOGUS' is unknown.\n  (from title.rsf line 42)\n"
                                                             "  (CodecMode takes: MRD, ZEB)\nStop.\n"},
      {{"ForKorea TRUE"}, fixture::GameCardTitle(),
       "Error: When \"ForKorea\" is TRUE, \"CardRegion\" must also be Korea\n\nStop.\n"},
      {{}, [] { fixture::Title t = fixture::GameCardTitle(); t.templateSize = 0x3B9; return t; }(),
       "Error: File size unmatched 'header_template.sbin'\n  (from title.rsf line 40)\nStop.\n"},
  };
  for (Case& c : cases) {
    TempDir dir;
    c.title.propertyLines = c.propertyLines;
    ASSERT_TRUE(fixture::WriteTitle(c.title, dir.path()));
    const CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "title.rsf", "title.zlf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(dir.Exists(kHeaderFile));
    EXPECT_FALSE(dir.Exists("title.zlf"));
  }
}
// A value the header cannot take points at the statement that gave it.
TEST(EndToEndHeader, ValueChecksNameTheirStatement) {
  struct Case { const char* given; const char* instead; std::vector<std::string> propertyLines; const char* err; };
  const Case cases[] = {
      {"TitleName     SAMPLETITLE", "TitleName     THIRTEENCHARS", {},
       "Error: TitleName 'THIRTEENCHARS' should be in less than or equal 12 characters.\n  (from title.rsf line 32)\n"},
      {"_GameCode     SMPJ", "_GameCode     SMP", {},
       "Error: GameCode 'SMP' shuold consist of 4 characters.\n  (from title.rsf line 33)\n"},
      {"MakerCode     01", "MakerCode     012", {},
       "Error: MakerCode '012' shuold consist of 2 characters.\n  (from title.rsf line 34)\n"},
      {"RomSpeedType  1TROM", "RomSpeedType  MROM", {},
       "Error: ZEB application must be specified \"RomSpeedType 1TROM\".\n\n  (from title.rsf line 36)\n"},
      {"Media         GameCard", "Media         GameCard\n\tGameCode      ABCDE", {},
       "Error: GameCode must be specified length 4bytes. : [ ABCDE ]\n\n  (from title.rsf line 47)\n"},
      {"RomSpec\n{", "Rating\n{\n\tOgn1 12\n}\nRomSpec\n{", {},
       "Error: Ogn1 can not exist in the region.\n  (from title.rsf line 51)\n"},
      {"", "", {"SDCardAccess TRUE"},
       "Warning: \"SDCardAccess\" flag can be { None, Read, Write, ReadWrite }.\nplease set one of them instead of "
       "\"TRUE\".\n\n  (from title.rsf line 42)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fixture::Title title = fixture::GameCardTitle();
    title.propertyLines = c.propertyLines;
    ASSERT_TRUE(fixture::WriteTitle(title, dir.path()));
    if (*c.given) {
      std::string spec = dir.Read("title.rsf");
      const std::size_t at = spec.find(c.given);
      ASSERT_NE(at, std::string::npos) << c.given;
      dir.Write("title.rsf", spec.replace(at, std::strlen(c.given), c.instead));
    }
    const CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "title.rsf", "title.zlf"});
    const bool fails = std::strncmp(c.err, "Error", 5) == 0;
    EXPECT_EQ(run.status, fails ? 1 : 0) << c.err;
    EXPECT_EQ(run.err, fails ? std::string(c.err) + "Stop.\n" : c.err);
  }
}
}  // namespace
