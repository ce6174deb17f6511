// Every way a spec file is refused: the exact message, its line and the
// token text it points at.
#include <string>

#include "base/run_settings.h"
#include "romspec/tests/spec_fixture.h"

namespace {

// A spec text and the complete text the parser must report for it. The messages are compared with
// equality, so line numbers, blank lines and indented hints are all part of the expectation. An
// empty errors string stands for a spec that is accepted, which only the table of
// AppendPropertyAndRatingChecks uses.
struct Case {
  std::string spec;
  std::string errors;
};

class ParseErrors : public SpecTitle {
 protected:
  // Taking the array by reference lets the compiler deduce N, so a new row needs no count kept in
  // step. Every row must be refused; a table that also holds an accepted spec needs its own loop.
  // The checks are EXPECT and not ASSERT, so one wrong row does not hide the rows after it.
  template <std::size_t N>
  void ExpectRefused(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      ParseResult result = Parse(c.spec);
      // The spec is streamed into the failure message because the rows have no names or numbers of
      // their own.
      EXPECT_FALSE(result.ok) << c.spec;
      EXPECT_EQ(result.errors, c.errors) << c.spec;
    }
  }
};

std::string Full(const std::string& property, const std::string& romspec = " Segment All\n",
                 const std::string& more = "") {
  // The first operand is converted to std::string so that the + after it joins strings. The text
  // in more lands behind RomSpec, so the sections passed there are read after the layout
  // statements.
  return std::string(kArmSections) + kLtdSections + "Property {\n RomHeaderLtd bin/ltd_header.sbin\n" + property +
         "}\nRomSpec {\n" + romspec + "}\n" + more;
}

// Line numbers inside Full(): the property lines start at line 19, the
// RomSpec lines two lines after the last property line.
TEST_F(ParseErrors, GrammarAndSections) {
  // Held as a std::string so that the rows below can put it on the left of a +.
  const std::string arms = kArmSections;
  const Case cases[] = {
      {"", "Error: Section 'Arm9' not specified before RomSpec\n"},
      {"Property {\n TitleName a b\n}\n", "Line 2: syntax error around command 'b'\n"},
      {"Arm9Ltd {\n Elf a.elf\n}\n", "Line 2: syntax error around command 'Elf'\n"},
      {"Property {\n GameCode ABCD\n}\n", "Line 2: syntax error around command 'GameCode'\n"},
      {"Property {\n", "Line 2: syntax error\n  (a '}' may be missing: section 'Property' of line 1 is still open)\n"},
      {"Property {\n TitleName a\nRomSpec {\n}\n",
       "Line 3: syntax error around command 'RomSpec'\n  (a '}' may be missing: section 'Property' of line 1 is still open)\n"},
      {"Property {\n Static a\n}\n", "Line 2: syntax error around command 'Static'\n"},
      {"Rating { Property {\n", "Line 1: Syntax error around command 'P'\nLine 1: Syntax error around command 'r'\n"
                                 "Line 1: Syntax error around command 'o'\nLine 1: Syntax error around command 'p'\n"
                                 "Line 1: Syntax error around command 'e'\nLine 1: Syntax error around command 'r'\n"
                                 "Line 1: Syntax error around command 't'\nLine 1: Syntax error around command 'y'\n"
                                 "Line 1: Syntax error around command '{'\nLine 2: syntax error\n"
                                 "  (a '}' may be missing: section 'Rating' of line 1 is still open)\n"},
      {"RomSpec {\n}\n", "Error: Section 'Arm9' not specified before RomSpec\n"},
      {arms + kRomSpec + arms, "Error: Section 'Arm9' not specified before RomSpec\n"},
      {arms + "Arm9 {\n}\n", "Error: Section 'Arm9' already specified\n"},
      {"Arm9 {\n Static a\n Static b\n}\n", "Line 3: 'Static' already specified around command 'b'\n"},
      {"Arm7 {\n OverlayDefs a\n OverlayDefs b\n}\n", "Line 3: 'OverlayDefs' already specified around command 'b'\n"},
      {"Arm9 {\n OverlayTable a\n OverlayTable b\n}\n", "Line 3: 'OverlayTable' already specified around command 'b'\n"},
      {"Arm9 {\n Elf a\n Elf b\n}\n", "Line 3: 'Elf' already specified around command 'b'\n"},
      {"Arm9 {\n OverlayDefs a\n}\n", "Error: 'Static' not specified in section Arm9\n"},
      {"Arm7 {\n Static a\n}\n", "Error: 'OverlayDefs' not specified in Arm7\n"},
      {"Arm9 {\n Static a\n OverlayDefs missing.defs\n}\n", "Error: Can't read 'missing.defs': No such file or directory\n  (from t.rsf line 3)\n"},
      {"Arm9 {\n Static a\n OverlayDefs bin/short.defs\n}\n", "Error: Unknow format 'bin/short.defs' as OverlayDefs\n  (from t.rsf line 3)\n"},
      {"Arm9 {\n Static a\n OverlayDefs bin/two.defs\n}\n",
       "Error: Specified 2 overlay(s), but 'OverlayTable' not specified in Arm9\n"},
      {"Arm9 {\n Static a\n OverlayDefs bin/three.defs\n OverlayTable bin/two.tbl\n}\n",
       "Error: Unknow format 'bin/three.defs' as OverlayDefs in Arm9\n  (the overlay table 'bin/two.tbl' holds 64 bytes; "
       "the 3 overlay(s) of 'bin/three.defs' need 96)\n  (from t.rsf line 4)\n"},
      {arms + kLtdSections + "Property {\n}\n" + kRomSpec, "Error: RomHeaderLtd must be specified.\n"},
      {arms + kLtdSections + kRomSpec, "Error: Segment 'ROMHEADER LTD' not specified in RomSpec\n"},
      {arms + kLtdSections + kProperty + kRomSpec + kRomSpec, "Error: Section 'RomSpec' already specified\n"},
      {arms + kLtdSections + kRomSpec + kProperty, "Error: Section 'Property' not specified before RomSpec\n"},
      {arms + kProperty + kProperty, "Error: Section 'Property' already specified\n"},
      {"AppendProperty {\n}\nAppendProperty {\n}\n", "Error: Section 'AppendProperty' already specified\n"},
      {"Rating {\n}\nRating {\n}\n", "Error: Section 'Rating' already specified\n"},
      // The LTD model's RomSpec needs both LTD processor sections.
      {arms + kProperty + kRomSpec, "Error: Section 'Arm9' not specified before RomSpec\n"},
      {arms + kProperty + "Arm9Ltd {\n Static a\n OverlayDefs bin/none.defs\n}\n" + kRomSpec,
       "Error: Section 'Arm7' not specified before RomSpec\n"},
      // A spec without RomSpec has nothing to lay out.
      {arms + kLtdSections + kProperty, "Error: Section 'RomSpec' not specified\n"},
  };
  // Fifteen bytes is one less than the 16 bytes that stand before the first overlay name, so this
  // file is too short to be read as overlay definitions.
  dir_.Write("bin/short.defs", std::string(15, 'x'));
  // Used by a section without an OverlayTable, to show that two named overlays make the table
  // compulsory.
  dir_.Write("bin/two.defs", OverlayDefs({"a.sbin", "b.sbin"}));
  // Three names are set against the table for two below. An entry takes 32 bytes, so 3 * 32 = 96
  // are needed and 2 * 32 = 64 are there, the two numbers in the expected message.
  dir_.Write("bin/three.defs", OverlayDefs({"a.sbin", "b.sbin", "c.sbin"}));
  dir_.Write("bin/two.tbl", OverlayTable(2));
  // The rows only hold paths, which are opened during the parse, so the files have to be written
  // before this call. The file missing.defs is left out on purpose to get the system's "No such
  // file" text.
  ExpectRefused(cases);
}

TEST_F(ParseErrors, RomSpecStatements) {
  const Case cases[] = {
      {Full("", ""), "Error: Segment 'ROMHEADER' not specified in RomSpec\n"},
      {Full("", " Offset\n Align 4\n"), "Line 22: syntax error around command 'Align'\n"},
      {Full("", " Root sub\n"), "Line 21: Root directory should begin by / around command 'sub'\n"},
      {Full("", " Segment All\n File missing.bin\n"), "Error: No file or directory matched ./missing.bin\n  (from t.rsf line 22)\n"},
      {Full("", " Segment All\n File data/*.txt\n"), "Error: No file or directory matched ./data/*.txt\n  (from t.rsf line 22)\n"},
  };
  dir_.Write("data/a.bin", "a");
  ExpectRefused(cases);
}

TEST_F(ParseErrors, PropertyChecks) {
  const Case cases[] = {
      {Full(" TitleName a\n TitleName b\n"), "Line 20: 'TitleName' already set in Property around command 'b'\n"},
      {Full(" RomSize 1G\n RomSize 2G\n"), "Line 20: 'RomSizeParam' already set in Property around command '2G'\n"},
      {Full(" _GameCode A\n _GameCode B\n"), "Line 20: 'GameCode' already set in Property around command 'B'\n"},
      {Full(" RomHeaderLtd x\n"), "Line 19: 'RomHeaderLtd' already set in Property around command 'x'\n"},
      {Full(" SDCardAccess R\n SDCardAccess W\n"), "Line 20: 'SDCardAccess' already set in Property around command 'W'\n"},
      {Full(" DigestParam 1024 1\n"), "Line 19: Digest parameters are illegal values.\n around command '1'\n"},
      {Full(" DigestParam 768 32\n"), "Line 19: Digest parameters are illegal values.\n around command '32'\n"},
      {Full(" DigestParam 32768 32\n"), "Line 19: Digest parameters are illegal values.\n around command '32'\n"},
      {Full(" DigestParam 1024 131072\n"), "Line 19: Digest parameters are illegal values.\n around command '131072'\n"},
      {Full(" AgreeEULAVersion 0\n"), "Error: AgreeEULAVersion must specify more than 0.\n  (from t.rsf line 19)\n"},
      {Full(" AgreeEULAVersion 0x100\n"), "Error: AgreeEULAVersion must specify less than 256.\n  (from t.rsf line 19)\n"},
  };
  ExpectRefused(cases);
}

TEST_F(ParseErrors, AppendPropertyAndRatingChecks) {
  auto append = [](const std::string& body) { return Full("", " Segment All\n", "AppendProperty {\n" + body + "}\n"); };
  auto rating = [](const std::string& body) { return Full("", " Segment All\n", "Rating {\n" + body + "}\n"); };
  // Three rows reach 2 to the power of 32 by different routes: 4096 * 1048576, 4194304 * 1024 and
  // 4294967296 itself. GameCode and InitialCode fill the same field, so giving both counts as a
  // repeat of 'TitleID_Lo'. A rating too big for an int is cut to 2147483647 before its range
  // check, and that is the number shown. With Unnecessary TRUE each rating that is set gets its
  // own error, at the line of the rating, even when it comes after Unnecessary.
  const Case cases[] = {
      {append(" PrivateSaveDataSize 20000\n"), "Error: PrivateSaveDataSize(=20000) must be multiple of 16K.\n\n  (from t.rsf line 24)\n"},
      {append(" PublicSaveDataSize 64 KB\n"), "Error: Unknown unit 'KB' after 64 for PublicSaveDataSize\n  (from t.rsf line 24)\n"
                                             "  (PublicSaveDataSize takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" PublicSaveDataSize 1.5M\n"), "Error: Not supported file size configuration \"1.5M\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" PublicSaveDataSize 16KB\n"), "Error: Not supported file size configuration \"16KB\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      // Sizes that do not fit in 32 bits are refused instead of wrapping to 0 ("disable").
      {append(" PublicSaveDataSize 4096M\n"), "Error: Not supported file size configuration \"4096M\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" PrivateSaveDataSize 4194304K\n"), "Error: Not supported file size configuration \"4194304K\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" Shared2File0Size 4294967296\n"), "Error: Not supported file size configuration \"4294967296\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" Shared2File1Size 99999999999999999999999\n"),
       "Error: Not supported file size configuration \"99999999999999999999999\"\n\n  (from t.rsf line 24)\n"
       "  (a size takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {append(" Media NAND\n Shared2File3Size 5M\n"), "Error: Too large (5242880) size for shared2 file.\n\n  (from t.rsf line 25)\n"},
      {append(" Shared2File0Size disable\n"), "Error: Only NAND applications can use shared2 files.\n\n"},
      {append(" GameCode ABCD\n InitialCode EFGH\n"),
       "Line 25: 'TitleID_Lo' already set in AppendProperty around command 'EFGH'\n"},
      {append(" Media Nand\n"), ""},
      {rating(" CERO 12\n CERO 15\n"), "Error: OGN0 already set in Rating\n  (from t.rsf line 25)\n"},
      {rating(" USK 32\n"), "Error: Not supported rating age (32)\n\n  (from t.rsf line 24)\n"},
      {rating(" BBFC 12+\n"), "Error: Not supported OGN configration \"12+\"\n  (from t.rsf line 24)\n"},
      {rating(" Ogn9 99999999999999\n"), "Error: Not supported rating age (2147483647)\n\n  (from t.rsf line 24)\n"},
      {rating(" CERO 12\n Unnecessary TRUE\n Ogn3 free\n"),
       "Error: If Unnecessary is TRUE, any rating of Ogns can not be set(Ogn 0)\n\n  (from t.rsf line 24)\n"
       "Error: If Unnecessary is TRUE, any rating of Ogns can not be set(Ogn 3)\n\n  (from t.rsf line 26)\n"},
  };
  // A loop of its own instead of ExpectRefused, because the "Media Nand" row is accepted: the
  // parse must succeed exactly where no message is expected.
  for (const Case& c : cases) {
    ParseResult result = Parse(c.spec);
    EXPECT_EQ(result.ok, c.errors.empty()) << c.spec;
    EXPECT_EQ(result.errors, c.errors) << c.spec;
  }
  // A repeated shared2 size fails without a message of its own.
  ParseResult repeated = Parse(append(" Media NAND\n Shared2File3Size 1K\n Shared2File3Size 1K\n"));
  EXPECT_FALSE(repeated.ok);
  EXPECT_EQ(repeated.errors, "");
  // The rounding note goes to output and not to errors. It appears once for two statements, so the
  // second one is refused before it reports any rounding.
  EXPECT_EQ(repeated.output, "File size (1024) is rounded up to 32K\n");
}

TEST_F(ParseErrors, MediaChecksAfterTheParse) {
  // Media is set behind RomSpec, after Property has been read, so a clash between the two can only
  // be judged at the end. That is why these messages have no line number.
  auto nand = [](const std::string& property) {
    return Full(property, " Segment All\n", "AppendProperty {\n Media Nand\n}\n");
  };
  // Only an explicit FALSE clashes: a NAND title that leaves NANDAccess out gets the access by
  // itself, as PropertyValues checks.
  const Case cases[] = {
      {nand(" NANDAccess FALSE\n"), "Error: NAND application must be specified \"NANDAccess TRUE\".\n"},
      {nand(" RomFootPadding TRUE\n"), "Error: NAND application must be specified \"RomFootPadding FALSE\".\n"},
  };
  ExpectRefused(cases);
}

TEST_F(ParseErrors, MissingSpecFile) {
  // Calls the parser directly with a file name that is not written anywhere, since the helper
  // Parse() supplies a spec text.
  EXPECT_FALSE(ParseSpecFile(diag_, options_, "no-such.rsf"));
  // The failure is told by the return value alone; the end status stays 0, so a caller has to look
  // at the result of ParseSpecFile.
  EXPECT_EQ(diag_.EndStatus(), 0);
  EXPECT_EQ(diag_.Take(),
            "Can't open no-such.rsf\ncartpak: no-such.rsf: No such file or directory\n");
}

}  // namespace
