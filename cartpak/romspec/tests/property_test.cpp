// Property, AppendProperty and Rating: the value each statement stores, the
// defaults, and the sizes and ratings that pass.
#include <string>

#include "romspec/tests/spec_fixture.h"

namespace {

class PropertyValues : public SpecTitle {
 protected:
  // Leaves Property without extra statements and gives RomSpec a full segment list, so that only
  // the AppendProperty body decides the outcome.
  ParseResult ParseAppend(const std::string& body) {
    return ParseTitle("", " Segment All\n", "AppendProperty {\n" + body + "}\n");
  }
};

TEST_F(PropertyValues, DefaultsOfTheSections) {
  ParseResult result = ParseTitle("");
  // ASSERT ends the test here, because the values of a model are not worth comparing after a
  // refused parse; the messages are printed as the reason.
  ASSERT_TRUE(result.ok) << result.errors;
  const PropertyBlock& p = base_.property;
  // 0x406 has the bits 0x400, 0x4 and 0x2 set. Other tests here build their expected flags from
  // this start value, so a changed default shows up in them too.
  EXPECT_EQ(p.accessFlags, 0x406u);
  EXPECT_EQ(p.AgreeEULAVersion, 1);
  EXPECT_EQ(p.Digest1BlockSize, 1024u);
  EXPECT_EQ(p.Digest2CoveredDigest1Num, 32u);
  EXPECT_EQ(p.CodecMode, "ZEB");
  const AppendPropertyBlock& a = base_.appendProperty;
  EXPECT_EQ(a.appendPropertyGiven, 1u);
  EXPECT_EQ(a.Publisher, kPublisherQuorvane);
  EXPECT_EQ(a.Launch, 1u);
  EXPECT_EQ(a.Media, kMediaGameCard);
  // Both blocks are copied whole into the LTD model; the ratings are not.
  EXPECT_EQ(ltd_.property.CodecMode, "ZEB");
  EXPECT_EQ(ltd_.appendProperty.Launch, 1u);
}

TEST_F(PropertyValues, StatementsStoreTheirValues) {
  // CardRegion is given twice and is accepted, unlike the properties that refuse a repeat.
  // RomVersion and RemasterVersion write the same field.
  ParseResult result = ParseTitle(
      " TitleName \"A Title\"\n _GameCode ABCJ\n MakerCode 01\n _RomType 0x12\n RomSize 256M\n"
      " RomSpeedType MROM\n RomVersion 3\n RemasterVersion 4\n RomFootPadding TRUE\n ForKorea Yes\n"
      " CardRegion AmericaAndAustralia\n CardRegion All\n LockSCFG FALSE\n FixDMA TRUE\n FixSound FALSE\n"
      " NANDAccess TRUE\n SDCardAccess ReadOnly\n DigestParam 16384 65536\n RomNormalArea Enable\n"
      " ROMCacheRead Disable\n AgreeEULAVersion 255\n JpegSign TRUE\n WramMappingDirect map.bin\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const PropertyBlock& p = base_.property;
  EXPECT_EQ(p.TitleName, "A Title");
  EXPECT_EQ(p.GameCode, "ABCJ");
  EXPECT_EQ(p.MakerCode, "01");
  EXPECT_EQ(p.RomType, 0x12);
  EXPECT_EQ(p.romSizeGiven, 1u);
  // The size is kept as the text that was written; romSizeGiven records that the statement was
  // there.
  EXPECT_EQ(p.RomSize, "256M");
  EXPECT_EQ(p.RomSpeedType, "MROM");
  EXPECT_EQ(p.RomVersion, 4);  // the last one wins
  EXPECT_EQ(p.RomFootPadding, 1u);
  EXPECT_EQ(p.ForKorea, 1u);
  // Ends with all 32 bits set, although a narrower region was named first.
  EXPECT_EQ(p.CardRegion, 0xFFFFFFFFu);
  EXPECT_EQ(p.LockSCFG, 0u);
  // A stored 0 cannot show whether FALSE was written or nothing was, so a separate flag records
  // that the statement was given.
  EXPECT_EQ(p.lockScfgGiven, 1u);
  // Plain + and - work as bit operations only because FixSound is set in 0x406 and the three added
  // bits are clear. LockSCFG FALSE contributes the unlock bit, while SDCardAccess ReadOnly adds
  // nothing to this sum.
  EXPECT_EQ(p.accessFlags, 0x406u - kAccessFixSound + kAccessFixDma + kAccessNand + kAccessScfgUnlocked);
  EXPECT_EQ(p.nandAccessGiven, 1u);
  EXPECT_EQ(p.sdCardAccessGiven, 1u);
  // 16384 and the 65536 below are the largest powers of two that pass; ParseErrors has their
  // doubles refused.
  EXPECT_EQ(p.Digest1BlockSize, 16384u);
  EXPECT_EQ(p.Digest2CoveredDigest1Num, 65536u);
  EXPECT_EQ(p.RomNormalArea, 1u);
  EXPECT_EQ(p.RomCacheRead, 0u);
  EXPECT_EQ(p.AgreeEULAVersion, 255);
  EXPECT_EQ(p.HwAESSlotB_SignJPEGForUser, 1u);
  EXPECT_EQ(p.WramMappingDirect, "map.bin");
}

TEST_F(PropertyValues, LockScfgTrueClearsTheUnlockBit) {
  ParseResult result = ParseTitle(" LockSCFG FALSE\n LockSCFG TRUE\n ExtendSoundDMA FALSE\n");
  ASSERT_TRUE(result.ok) << result.errors;
  // Compares the whole word, so it also proves that ExtendSoundDMA FALSE took its bit out of the
  // default 0x406.
  EXPECT_EQ(base_.property.accessFlags, kAccessFixSoundDma | kAccessFixSound);
}

TEST_F(PropertyValues, AppendPropertyStatements) {
  ParseResult result = ParseAppend(
      " Publisher Veldrun\n AppType System\n Media Nand\n Launch FALSE\n DataOnly TRUE\n Secure TRUE\n"
      " GameCode HNAJ\n SubBannerFile TRUE\n GameCardMirdaMode TRUE\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const AppendPropertyBlock& a = base_.appendProperty;
  EXPECT_EQ(a.Publisher, kPublisherVeldrun);
  EXPECT_EQ(a.AppType, kAppTypeSystem);
  EXPECT_EQ(a.Media, kMediaNand);
  EXPECT_EQ(a.Launch, 0u);
  EXPECT_EQ(a.DataOnly, 1u);
  EXPECT_EQ(a.Secure, 1u);
  // GameCardOn was not written and stays 0: GameCardMirdaMode TRUE does not switch it on.
  EXPECT_EQ(a.GameCardOn, 0u);
  EXPECT_EQ(a.GameCardMirdaMode, 1u);
  // GameCode of this section is stored as the low title ID, apart from the GameCode of Property.
  EXPECT_EQ(a.TitleID_Lo, "HNAJ");
  EXPECT_EQ(a.SubBannerFile, 1u);
  // A NAND title gets NAND access without asking for it.
  EXPECT_EQ(base_.property.NANDAccess, 1u);
  EXPECT_TRUE(base_.property.accessFlags & kAccessNand);
  EXPECT_EQ(ltd_.appendProperty.TitleID_Lo, "HNAJ");
}

TEST_F(PropertyValues, SaveDataSizes) {
  struct Case {
    const char* text;
    std::uint32_t stored;
    const char* warnings;
  };
  // A size that is not valid is lowered to a valid one with a warning: 144K becomes 128 * 1024 =
  // 131072. 4000M is 4194304000 bytes, which still fits 32 bits, so it gets past the size reader
  // and is then cut to 32000K = 32768000. The warning gives the size in K: 4000 * 1024 = 4096000K.
  const Case cases[] = {
      {"144K", 131072,
       "Warning: !!!!\nWarning: !!!! PublicSaveDataSize(=144K) must be one of valid values.\n"
       "Warning: !!!! Now using altenate value(=128K).\nWarning: !!!!\n"},
      {"disable", 0, ""},
      {"DISABLE", 0, ""},
      {"", 0, ""},
      {"16k", 16384, ""},
      {"1M", 1048576, ""},
      {"32000K", 32768000, ""},
      {"4000M", 32768000,
       "Warning: !!!!\nWarning: !!!! PublicSaveDataSize(=4096000K) must be one of valid values.\n"
       "Warning: !!!! Now using altenate value(=32000K).\nWarning: !!!!\n"},
  };
  for (const Case& c : cases) {
    // The quotes make the empty text a value of its own; without them that row would have no token
    // after the statement name.
    ParseResult result = ParseAppend(std::string(" PublicSaveDataSize \"") + c.text + "\"\n");
    ASSERT_TRUE(result.ok) << c.text << result.errors;
    EXPECT_EQ(base_.appendProperty.PublicSaveDataSize, c.stored) << c.text;
    // Warnings arrive in errors even though the parse succeeds, so text there does not by itself
    // mean a refusal.
    EXPECT_EQ(result.errors, c.warnings) << c.text;
  }
}

TEST_F(PropertyValues, Shared2Sizes) {
  ParseResult result = ParseAppend(
      " Media Nand\n Shared2File0Size 16K\n Shared2File1Size 40000\n Shared2File2Size 4M\n"
      " Shared2File3Size 32K\n Shared2File4Size disable\n Shared2File5Size 1\n");
  ASSERT_TRUE(result.ok) << result.errors;
  EXPECT_EQ(result.output,
            "File size (16384) is rounded up to 32K\nFile size (40000) is rounded up to 48K\n"
            "File size (1) is rounded up to 32K\n");
  const AppendPropertyBlock& a = base_.appendProperty;
  // The numbers fit size / 16K - 1: 40000 rounds up to 48K, which gives 3 - 1 = 2, and 4M gives
  // 256 - 1 = 255. By the same sum 16K would give 0, the code of "disable"; it is rounded up to
  // 32K and gets 1.
  const int codes[kShared2FileCount] = {1, 2, 255, 1, 0, 1};
  for (int n = 0; n < kShared2FileCount; ++n) {
    EXPECT_EQ(a.shared2SizeCode[n], codes[n]) << n;
    // The flag is set for "disable" too, so code 0 with the flag set is a choice that was written
    // down.
    EXPECT_EQ(a.shared2Given[n], 1u) << n;
  }
}

TEST_F(PropertyValues, SizeTexts) {
  struct Case {
    const char* text;
    bool ok;
    std::uint32_t bytes;
  };
  // 4095M is the largest whole M that fits: 4095 * 1048576 = 4293918720. A lone "K" reads as 0,
  // while a second unit letter, a sign or a leading space is refused.
  const Case cases[] = {
      {"0", true, 0},          {"12", true, 12},         {"3k", true, 3072},
      {"4095M", true, 4293918720u}, {"4294967295", true, 4294967295u},
      {"4294967296", false, 0}, {"4096M", false, 0},     {"4194304K", false, 0},
      {"K", true, 0},          {"1KK", false, 0},        {"-1", false, 0},
      {"1G", false, 0},        {" 1", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so a success that leaves bytes unwritten is noticed.
    std::uint32_t bytes = 99;
    EXPECT_EQ(ParseSizeText(diag_, c.text, bytes), c.ok) << c.text;
    // Taken in every round, since the text of a refused row would otherwise still be there when
    // the next accepted row is checked.
    std::string errors = diag_.Take();
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
    EXPECT_EQ(errors.empty(), c.ok) << c.text;
  }
}

TEST_F(PropertyValues, Ratings) {
  ParseResult result = ParseTitle("", " Segment All\n",
                                  "Rating {\n CERO 12\n ESRB pending\n BBFC Free\n USK \"\"\n Ogn10 007\n"
                                  " GRB 31\n Unnecessary FALSE\n}\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const RatingBlock& r = base_.rating;
  struct Expected {
    int ogn;
    std::uint32_t pending, age;
  };
  // Ties the names to their slots: CERO 0, ESRB 1, BBFC 2, USK 3, GRB 9. "Free" and the empty text
  // both give age 0 with the slot set, "pending" sets its own flag, and 31 is the highest age, as
  // ParseErrors has 32 refused.
  for (const Expected& e : {Expected{0, 0, 12}, Expected{1, 1, 0}, Expected{2, 0, 0}, Expected{3, 0, 0},
                            Expected{10, 0, 7}, Expected{9, 0, 31}}) {
    EXPECT_EQ(r.ogn[e.ogn].set, 1u) << e.ogn;
    EXPECT_EQ(r.ogn[e.ogn].pending, e.pending) << e.ogn;
    EXPECT_EQ(r.ogn[e.ogn].age, e.age) << e.ogn;
  }
  // A slot that was not named stays unset, which tells it apart from a rating of age 0.
  EXPECT_EQ(r.ogn[4].set, 0u);
  EXPECT_EQ(r.unnecessary, 0u);
  // The ratings stay in the base model only, unlike the two property blocks.
  EXPECT_EQ(ltd_.rating.ratingGiven, 0u);
}

}  // namespace
