// The scanner: tokens and modes for tricky lines, and its error reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/defines.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "romspec/spec_lexer.h"

namespace {

bool HasNumber(const std::string& name) {
  return name == "tARM" || name == "tARMLTD" || name == "tNUMBER" || name == "tBOOL" || name == "tP_FIX" ||
         name == "tP_TAGTYPE";
}

struct Scan {
  std::string tokens;  // name'text' per token, with =value for valued tokens
  std::string errors;  // what the scanner reported
};

Scan ScanText(const std::string& text, bool trace = false, const DefineTable& defines = {}) {
  std::FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  Scan scan;
  CapturedDiagnostics diag(trace);
  {
    SpecScanner scanner(diag, input, defines);
    SpecValue value{};
    while (int token = scanner.Next(&value)) {
      std::string name = SpecTokenName(token);
      if (!scan.tokens.empty()) scan.tokens += ' ';
      scan.tokens += name + "'" + scanner.Position().text + "'";
      if (value.text) {
        scan.tokens += "=" + *value.text;
        delete value.text;
      } else if (HasNumber(name)) {
        scan.tokens += "=" + std::to_string(value.number);
      }
    }
  }
  scan.errors = diag.Take();
  std::fclose(input);
  return scan;
}

struct Case {
  const char* text;
  const char* tokens;
  const char* errors;
};

void ExpectScans(const Case* begin, const Case* end, const DefineTable& defines = {}) {
  for (const Case* c = begin; c != end; ++c) {
    Scan scan = ScanText(c->text, false, defines);
    EXPECT_EQ(scan.tokens, c->tokens) << c->text;
    EXPECT_EQ(scan.errors, c->errors) << c->text;
  }
}

class SpecLexer : public ::testing::Test {};

TEST_F(SpecLexer, KeywordForms) {
  const Case cases[] = {
      {"Static a\nSTATIC b\nstatic c\n", "tSTATICFILE'Static' tSTRING_ID'a'=a tSTATICFILE'STATIC' tSTRING_ID'b'=b "
                                         "tSTATICFILE'static' tSTRING_ID'c'=c", ""},
      // A misspelt word is reported once, with the nearest words, and the
      // rest of its line is left out.
      {"Arm9 {\nStAtic\n", "tARM'Arm9'=0 tBEGIN'{'", "Line 2: Unknown keyword 'StAtic'; did you mean 'Static'?\n"},
      {"RomSpec {\nStati a b\nRoot c\n", "tROMSPEC'RomSpec' tBEGIN'{' tROOT'Root' tSTRING_ID'c'=c",
       "Line 2: Unknown keyword 'Stati'\n"},
      {"RomSpec {\nRot c\n", "tROMSPEC'RomSpec' tBEGIN'{'", "Line 2: Unknown keyword 'Rot'; did you mean 'Root'?\n"},
      {"Bogus\n", "", "Line 1: Unknown keyword 'Bogus'\n"},
      // The longest keyword the text begins with, whatever follows.
      {"StaticX\n", "tSTATICFILE'Static' tSTRING_ID'X'=X", ""},
      {"Filename\n", "tFILE'File' tSTRING_ID'name'=name", ""},
      {"romheaderLTD a\n", "tROMHEADER_LTD'romheaderLTD' tSTRING_ID'a'=a", ""},
      {"romheaderltd\n", "tROMHEADER'romheader' tSTRING_ID'ltd'=ltd", ""},
      {"ROMCacheRead Enable\n", "tROMCACHEREAD'ROMCacheRead' tBOOL'Enable'=1", ""},
      {"RomNormalArea DISABLE\n", "tROMNORMALAREA'RomNormalArea' tBOOL'DISABLE'=0", ""},
      {"GameCode A\n_GameCode B\nInitialCode C\n",
       "tTITLEID_LO'GameCode' tSTRING_ID'A'=A tGAMECODE'_GameCode' tSTRING_ID'B'=B "
       "tTITLEID_LO'InitialCode' tSTRING_ID'C'=C", ""},
      {"Arm9.Ltd {\nARM7ltd\narm9.LTD\nArm7\n",
       "tARMLTD'Arm9.Ltd'=0 tBEGIN'{' tARMLTD'ARM7ltd'=1 tARMLTD'arm9.LTD'=0 tARM'Arm7'=1", ""},
      {"Properties\nAPPENDPROPERTY\nrating\n", "tPROPERTY'Properties' tAPPEND_PROPERTY'APPENDPROPERTY' tRATING'rating'", ""},
      {"CERO 12\nPEGI_BBFC a\nogn15 b\n",
       "tOGN0'CERO' tSTRING_NOSPACE'12'=12 tOGN7'PEGI_BBFC' tSTRING_ID'a'=a tOGN15'ogn15' tSTRING_ID'b'=b", ""},
      {"JpegSign TRUE\nPermitLandingTempJump no\n",
       "tHWAESSLOTB_SIGNJPEGFORUSER'JpegSign' tBOOL'TRUE'=1 tPERMIT_LANDING_TMPJUMP'PermitLandingTempJump' tBOOL'no'=0",
       ""},
  };
  ExpectScans(std::begin(cases), std::end(cases));
}

// The keywords suggested for a misspelt one are those of the section it
// stands in (outside every section, the section keywords): a word near the
// keywords of two sections is matched with its own section's.
TEST_F(SpecLexer, MisspeltKeywordsAreMatchedWithTheirSection) {
  struct Case {
    const char* text;         // a section's opening line, or none, then the misspelt line
    const char* suggestions;  // after "Line N: Unknown keyword '...'"
  };
  const Case cases[] = {
      {"Propety {\n", "; did you mean 'Property'?"},
      {"Ratng {\n", "; did you mean 'Rating'?"},
      {"TitelName x\n", ""},
      {"Arm9 {\nStatc a\n", "; did you mean 'Static'?"},
      {"Arm7Ltd {\nOverlayDef a\n", "; did you mean 'OverlayDefs'?"},
      {"Arm9 {\nTitelName x\n", ""},
      {"RomSpec {\nSegmnt All\n", "; did you mean 'Segment'?"},
      {"RomSpec {\nHostRot .\n", "; did you mean 'HostRoot'?"},
      {"Property {\nTitelName x\n", "; did you mean 'TitleName'?"},
      {"Property {\nGameCod x\n", "; did you mean '_GameCode'?"},
      {"AppendProperty {\nGameCod x\n", "; did you mean 'GameCode'?"},
      {"AppendProperty {\nPublicSaveDataSze 16K\n", "; did you mean 'PublicSaveDataSize'?"},
      {"Rating {\nUnnecesary TRUE\n", "; did you mean 'Unnecessary'?"},
      // After its "}", a section's keywords are no longer the nearest.
      {"Property {\n}\nTitelName x\n", ""},
  };
  for (const Case& c : cases) {
    const std::string text = c.text;
    const std::size_t lineStart = text.rfind('\n', text.size() - 2);
    const std::string misspelt = text.substr(lineStart + 1, text.find_first_of(" \n", lineStart + 1) - lineStart - 1);
    const int line = static_cast<int>(std::count(text.begin(), text.end(), '\n'));  // the last line's
    EXPECT_EQ(ScanText(text).errors,
              "Line " + std::to_string(line) + ": Unknown keyword '" + misspelt + "'" + c.suggestions + "\n")
        << text;
  }
}

TEST_F(SpecLexer, ModeDecidesTheWords) {
  const Case cases[] = {
      {"Segment All all\n", "tSEGMENT'Segment' tP_ALL'All' tP_ALL'all'", ""},
      {"Segment ROMHEADER\n", "tSEGMENT'Segment'", "Line 1: Unknown value 'ROMHEADER' for Segment\n  (Segment takes: All)\n"},
      {"CardRegion Europa\n", "tCARD_REGION'CardRegion'",
       "Line 1: Unknown value 'Europa' for CardRegion; did you mean 'Europe'?\n  (CardRegion takes: Japan, America, "
       "Europe, Australia, China, Korea, EuropeAndAustralia, AmericaAndAustralia, AmericaAndEuropeAndAustralia, All)\n"},
      {"ForKorea Nope\n", "tFORKOREA'ForKorea'", "Line 1: Unknown value 'Nope' for ForKorea\n  (ForKorea takes: TRUE, FALSE)\n"},
      {"CardRegion All\n", "tCARD_REGION'CardRegion' tCARD_REGION_ALL'All'", ""},
      {"CardRegion EuropeAndAustralia\n", "tCARD_REGION'CardRegion' tCARD_REGION_MULTIEUAU'EuropeAndAustralia'", ""},
      {"Fixed default\nTagType ID\n", "tFIXED'Fixed' tP_FIX'default'=2 tTAGTYPE'TagType' tP_TAGTYPE'ID'=2", ""},
      {"Put ZebRom\nPut MIRDARom\n", "tPUT'Put' tBOOL'ZebRom'=1 tPUT'Put' tBOOL'MIRDARom'=0", ""},
      {"Media Game_Card\nMedia NAND\n", "tMEDIA'Media' tMEDIA_GAMECARD'Game_Card' tMEDIA'Media' tMEDIA_NAND'NAND'", ""},
      {"Publisher veldRun\n", "tPUBLISHER'Publisher' tPUBLISHER_VELDRUN'veldRun'", ""},
      {"AppType SYSTEM\n", "tAPP_TYPE'AppType' tAPP_TYPE_SYSTEM'SYSTEM'", ""},
      // A keyword standing where a string argument goes is a string.
      {"File Static\n", "tFILE'File' tSTRING_ID'Static'=Static", ""},
      // A brace ends what its line may hold.
      {"Arm9 { Static a }\n", "tARM'Arm9'=0 tBEGIN'{'",
       "Line 1: Syntax error around command 'S'\nLine 1: Syntax error around command 't'\n"
       "Line 1: Syntax error around command 'a'\nLine 1: Syntax error around command 't'\n"
       "Line 1: Syntax error around command 'i'\nLine 1: Syntax error around command 'c'\n"
       "Line 1: Syntax error around command 'a'\nLine 1: Syntax error around command '}'\n"},
      {"} # done\n", "tEND'}'", ""},
  };
  ExpectScans(std::begin(cases), std::end(cases));
}

TEST_F(SpecLexer, NumbersStringsAndComments) {
  const Case cases[] = {
      {"Offset 08 0x1F 017 0\n", "tOFFSET'Offset' tNUMBER'0'=0 tNUMBER'8'=8 tNUMBER'0x1F'=31 tNUMBER'017'=15 tNUMBER'0'=0", ""},
      // A number glued to letters, or a word where a number is due, is
      // reported once with the forms a number takes.
      {"Align 0x10K\n", "tALIGN'Align'", "Line 1: Unknown value '0x10K' for Align\n  (Align takes: a number: decimal, octal after a leading 0, hexadecimal after 0x; no unit)\n"},
      {"RomVersion 1.5\n", "tROMVERSION'RomVersion'", "Line 1: Unknown value '1.5' for RomVersion\n  (RomVersion takes: a number: decimal, octal after a leading 0, hexadecimal after 0x; no unit)\n"},
      {"DigestParam 1024 KB\n", "tDIGESTPARAM'DigestParam' tNUMBER'1024'=1024",
       "Line 1: Unknown value 'KB' for DigestParam\n  (DigestParam takes: a number: decimal, octal after a leading 0, hexadecimal after 0x; no unit)\n"},
      {"Padding 4294967296 2147483647\n",
       "tPADDING'Padding' tNUMBER'4294967296'=2147483647 tNUMBER'2147483647'=2147483647",
       "Warning: 4294967296 is larger than 2147483647, the largest number a statement takes; 2147483647 is used\n"
       "  (from  line 1)\n"},
      {"TitleName \"my file.bin\"\n", "tTITLENAME'TitleName' tSTRING_QUATED'\"my file.bin\"'=my file.bin", ""},
      {"File \"ab\" cd \"ab\"cd a.bin\n",
       "tFILE'File' tSTRING_QUATED'\"ab\"'=ab tSTRING_ID'cd'=cd tSTRING_NOSPACE'\"ab\"cd'=\"ab\"cd "
       "tSTRING_NOSPACE'a.bin'=a.bin", ""},
      {"File a#x #y z\n", "tFILE'File' tSTRING_NOSPACE'a#x'=a#x", ""},
      {"File//c\n# whole line\n  // indented\n", "tFILE'File'", ""},
      {"Static a\r\nStatic b\r\n", "tSTATICFILE'Static' tSTRING_ID'a'=a tSTATICFILE'Static' tSTRING_ID'b'=b", ""},
      {"Static a\rb\n", "tSTATICFILE'Static' tSTRING_ID'a'=a tSTRING_ID'b'=b", "Line 1: Syntax error\n"},
  };
  ExpectScans(std::begin(cases), std::end(cases));
}

TEST_F(SpecLexer, ContinuationAndLineCounting) {
  const Case cases[] = {
      {"File a.bin b.bin \\\nc.bin\n",
       "tFILE'File' tSTRING_NOSPACE'a.bin'=a.bin tSTRING_NOSPACE'b.bin'=b.bin tSTRING_NOSPACE'c.bin'=c.bin", ""},
      // Without a blank the backslash belongs to the string.
      {"File a\\\nb\n", "tFILE'File' tSTRING_NOSPACE'a\\'=a\\", "Line 2: Unknown keyword 'b'\n"},
      {"Offset \\\n 1 \\\n 2\n?\n", "tOFFSET'Offset' tNUMBER'1'=1 tNUMBER'2'=2",
       "Line 4: Syntax error around command '?'\n"},
      {"\n\n   \\\nStatic a\n", "tSTATICFILE'Static' tSTRING_ID'a'=a", ""},
      {"Static a\n?", "tSTATICFILE'Static' tSTRING_ID'a'=a", "Line 2: Syntax error around command '?'\n"},
      // A line holding only a backslash continues the statement once more.
      {"File a \\\n\\\n b\n?\n", "tFILE'File' tSTRING_ID'a'=a tSTRING_ID'b'=b",
       "Line 4: Syntax error around command '?'\n"},
  };
  ExpectScans(std::begin(cases), std::end(cases));
}

TEST_F(SpecLexer, LinesAreExpandedBeforeTheyAreScanned) {
  CapturedDiagnostics quiet;  // defining traces nothing with the trace switch off
  DefineTable defines;
  for (const char* text : {"KW=Static", "WHOLE=File x.bin", "DIR=sub/dir", "TWO=a\nStatic b", "REF=$(KW)"})
    defines.Define(quiet, text);
  const Case cases[] = {
      {"$(KW) a\n", "tSTATICFILE'Static' tSTRING_ID'a'=a", ""},
      {"$(WHOLE)\n", "tFILE'File' tSTRING_NOSPACE'x.bin'=x.bin", ""},
      // A name defined nowhere reads as empty, with a warning (not in a comment).
      {"File $(DIR)/$(DIR:t).bin $(NONE)\n", "tFILE'File' tSTRING_NOSPACE'sub/dir/dir.bin'=sub/dir/dir.bin",
       "Warning: $(NONE) is neither defined (-D, -M) nor in the environment; it reads as empty\n  (from  line 1)\n"},
      {"# $(KW) is not expanded in a comment\n", "", ""},
      {"File a # but $(NONE) would be\n", "tFILE'File' tSTRING_ID'a'=a", ""},
      // A value is not searched for references, also after a continued line of blanks.
      {"File $(REF)\n  \\\nFile $(REF)\n", "tFILE'File' tSTRING_NOSPACE'$(KW)'=$(KW) tFILE'File' tSTRING_NOSPACE'$(KW)'=$(KW)", ""},
      // A value holding a line end counts its line once.
      {"Static $(TWO)\n?\n", "tSTATICFILE'Static' tSTRING_ID'a'=a tSTATICFILE'Static' tSTRING_ID'b'=b",
       "Line 2: Syntax error around command '?'\n"},
  };
  ExpectScans(std::begin(cases), std::end(cases), defines);
}

TEST_F(SpecLexer, ReportForms) {
  const Case cases[] = {
      {"\x01\n", "", "Line 1: Syntax error\n"},
      {"\x80\n", "", "Line 1: Syntax error\n"},
      {"\x7F\n", "", "Line 1: Syntax error around command '\x7F'\n"},
  };
  ExpectScans(std::begin(cases), std::end(cases));
  // A 0 byte is kept in the line and reported like any stray byte, also
  // inside what would otherwise be one string.
  Scan scan = ScanText(std::string("Static \0a b\0c\n", 14));
  EXPECT_EQ(scan.tokens, "tSTATICFILE'Static' tSTRING_ID'a'=a tSTRING_ID'b'=b tSTRING_ID'c'=c");
  EXPECT_EQ(scan.errors, "Line 1: Syntax error\nLine 1: Syntax error\n");
}

TEST_F(SpecLexer, TraceShowsEachToken) {
  Scan scan = ScanText("Static \"a b\" # c\n", true);
  EXPECT_EQ(scan.errors, " | tSTATICFILE         'Static'\n | tSTRING_QUATED      '\"a b\"'\n");
}

// A line longer than the input buffer ends the scan (not the process) with
// flex's message, and the run with status 2; the scanner hands the grammar
// only its error token from then on, and the sink takes no later message.
TEST_F(SpecLexer, LineLongerThanTheBufferEndsTheScanWithStatus2) {
  std::string line = "Static a\nFile " + std::string(0x100000 + 16, 'a') + "\n";
  std::FILE* input = fmemopen(line.data(), line.size(), "r");
  CapturedDiagnostics diag;
  const DefineTable none;
  SpecScanner scanner(diag, input, none);
  SpecValue value{};
  EXPECT_EQ(SpecTokenName(scanner.Next(&value)), std::string("tSTATICFILE"));
  EXPECT_EQ(SpecTokenName(scanner.Next(&value)), std::string("tSTRING_ID"));
  delete value.text;
  EXPECT_EQ(scanner.Next(&value), SpecScanner::kFatalToken);
  EXPECT_EQ(scanner.Next(&value), SpecScanner::kFatalToken);
  error(diag, "after the end");
  EXPECT_EQ(diag.Text(), "input buffer overflow, can't enlarge buffer because scanner uses REJECT\n");
  EXPECT_EQ(diag.EndStatus(), kExitScanner);
  std::fclose(input);
}

}  // namespace
