// The ROM spec file as the real program reads it: a refused spec ends the
// list phase with its message and status 1, a line longer than the scanner's
// buffer, or a line whose expansion does not fit in it, ends the run with
// status 2, and stray characters fail the build after the parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "run_cartpak.h"
#include "title_builder.h"

namespace {

constexpr const char* kStop = "Stop.\n";

TEST(EndToEndSpec, RefusedSpecFiles) {
  struct Case {
    std::string spec;
    std::string err;
  };
  const Case cases[] = {
      {"", "Error: Section 'Arm9' not specified before RomSpec\n"},
      {"Property {\n TitleName a b\n}\n", "Line 2: syntax error around command 'b'\n"},
      {"Arm9 {\n Static a\n OverlayDefs $(DEFS)\n}\n", "Error: Can't read 'missing.defs': No such file or directory\n  (from t.rsf line 3)\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("t.rsf", c.spec);
    CartpakResult run = RunCartpakBinary(dir.path(), {"-DDEFS=missing.defs", "-l", "t.rsf"});
    EXPECT_EQ(run.status, 1) << c.spec;
    EXPECT_EQ(run.err, c.err + kStop) << c.spec;
  }
}

TEST(EndToEndSpec, MissingSpecFile) {
  TempDir dir;
  CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "none.rsf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, std::string("Can't open none.rsf\ncartpak: none.rsf: No such file or directory\n") + kStop);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(EndToEndSpec, OverlongLineEndsWithStatus2) {
  TempDir dir;
  dir.Write("t.rsf", "Property {\n TitleName " + std::string(0x100000, 'a') + "\n}\n");
  CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "t.rsf"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "input buffer overflow, can't enlarge buffer because scanner uses REJECT\n");
}

// A line whose expansion cannot be pushed back, among them one line of
// thousands of references to a long value, which fails as soon as its
// expansion passes the scanner's buffer.
TEST(EndToEndSpec, ExpansionThatCannotBePushedBackEndsWithStatus2) {
  struct Case {
    std::size_t valueSize;
    int references;
  } cases[] = {{600000, 2}, {1000000, 3000}};
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("big.values", "BIG=" + std::string(c.valueSize, 'x') + "\n");
    std::string line;
    for (int i = 0; i < c.references; ++i) line += "$(BIG)";
    dir.Write("t.rsf", "Property {\n TitleName " + line + "\n}\n");
    CartpakResult run = RunCartpakBinary(dir.path(), {"-Mbig.values", "-l", "t.rsf"});
    EXPECT_EQ(run.status, 2) << c.references;
    EXPECT_EQ(run.err, "flex scanner push-back overflow\n") << c.references;
  }
}

// Every file below a directory with its contents.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = std::filesystem::relative(entry.path(), dir.path()).string();
    files[relative] = dir.Read(relative);
  }
  return files;
}

int LineOf(const std::string& text, const std::string& needle) {
  const std::string before = text.substr(0, text.find(needle));
  return 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n'));
}

// A misspelt keyword, or a stray byte, used to leave its statement out and
// build the image anyway.  A misspelt word is reported once with the nearest
// keywords (a stray byte keeps its own report); the build then fails with a
// closing line counting the characters left out, and the list file and image
// that were there before stay as they were.
TEST(EndToEndSpec, StrayCharactersFailTheBuild) {
  struct Case {
    std::string line;  // a Property statement of an otherwise complete title
    int strays;
    std::string report;  // after "Line N: ", "@" the line after N
  };
  const std::string keyword = "Unknown keyword 'TitelName'; did you mean 'TitleName'?\n";
  const Case cases[] = {
      {"TitelName \"MY GAME\"", 9, keyword},
      {std::string("RomVersion 1\0", 13), 1, "Syntax error\n"},
      // On two lines, either kind first: the closing line names the first.
      {std::string("TitelName \"MY GAME\"\n\tRomVersion 1\0", 34), 10, keyword + "Line @: Syntax error\n"},
      {std::string("RomVersion 1\0\n\tTitelName \"MY GAME\"", 34), 10, "Syntax error\nLine @: " + keyword},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fixture::Title title = fixture::GameCardTitle();
    title.propertyLines = {c.line};
    ASSERT_TRUE(fixture::WriteTitle(title, dir.path()));
    dir.Write("title.zlf", "old list file");
    dir.Write("title.srl", "old image");
    const auto before = Snapshot(dir);
    const int line = LineOf(dir.Read("title.rsf"), c.line);

    CartpakResult run = RunCartpakBinary(dir.path(), {"title.rsf"});
    EXPECT_EQ(run.status, 1) << c.line;
    const std::string closing = "Error: 'title.rsf' has " + std::to_string(c.strays) +
                                " stray character(s), the first on line " + std::to_string(line) +
                                "; nothing was built\n" + kStop;
    ASSERT_GE(run.err.size(), closing.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - closing.size()), closing) << c.line;
    std::string report = c.report;
    if (report.find('@') != std::string::npos) report.replace(report.find('@'), 1, std::to_string(line + 1));
    EXPECT_EQ(run.err.substr(0, run.err.size() - closing.size()), "Line " + std::to_string(line) + ": " + report);
    EXPECT_EQ(Snapshot(dir), before) << c.line;
  }
}

// A message about a host file that a statement named is followed by the
// statement's place; the message itself stays as it was.  The file may be
// named by the statement itself, lie next to the overlay definitions file that
// names it, or be what a File pattern failed to match.  (The size checks of the
// banner, the limited header and the template show it in the list-phase and
// header tests.)
TEST(EndToEndSpec, HostFileMessagesNameTheStatement) {
  struct Case {
    std::string name;
    void (*change)(fixture::Title&);
    std::string removed;    // a host file taken away after writing the title
    std::string statement;  // the spec line the message points at
    std::string message;
  };
  const Case cases[] = {
      {"overlay", [](fixture::Title&) {}, "bin/main_b.sbin", "OverlayDefs   bin/arm9_defs",
       "Error: Can't get status 'bin/main_b.sbin': No such file or directory\n"},
      {"static module", [](fixture::Title&) {}, "bin/arm7.sbin", "Static        bin/arm7.sbin",
       "Error: Can't read 'bin/arm7.sbin': No such file or directory\n"},
      {"file pattern", [](fixture::Title& t) { t.fileStatements = {"data", "nothing*"}; }, "", "nothing*",
       "Error: No file or directory matched ./files/nothing*\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fixture::Title title = fixture::GameCardTitle();
    c.change(title);
    ASSERT_TRUE(fixture::WriteTitle(title, dir.path()));
    if (!c.removed.empty()) std::filesystem::remove(dir.Path(c.removed));
    const std::string located =
        c.message + "  (from title.rsf line " + std::to_string(LineOf(dir.Read("title.rsf"), c.statement)) + ")\n";
    CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "title.rsf", "title.zlf"});
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(located), std::string::npos) << c.name << ":\n" << run.err;
  }
}

}  // namespace

namespace {

// Each mistake is named where it stands: the message, the statement's line
// (written "@" below) and, where the statement takes one of a set, the set.
// A refused spec leaves the list file and image of an earlier build as they
// were; a warning lets the build go on.
TEST(EndToEndSpec, MistakesAreNamedWhereTheyStand) {
  struct Case {
    std::string from, to;  // a replacement in the title's spec file; `to` is the statement shown as "@"
    int status;
    std::string lines;     // what standard error holds, "@" the line of `to`
    void (*change)(TempDir&) = nullptr;  // a change to the title's other files
  };
  const std::string kTakesRegion = "  (CardRegion takes: Japan, America, Europe, Australia, China, Korea, "
                                   "EuropeAndAustralia, AmericaAndAustralia, AmericaAndEuropeAndAustralia, All)\n";
  auto TakesLevel = [](const std::string& statement) {
    return "  (" + statement + " takes: None, Read, Write, ReadWrite)\n";
  };
  const Case cases[] = {
      {"\tTitleName", "\tTitelName", 1,
       "Line @: Unknown keyword 'TitelName'; did you mean 'TitleName'?\n"
       "Error: 'title.rsf' has 9 stray character(s), the first on line @; nothing was built\n"},
      {"CardRegion    Japan", "CardRegion    Europa", 1,
       "Line @: Unknown value 'Europa' for CardRegion; did you mean 'Europe'?\n" + kTakesRegion},
      {"CardRegion    Japan\n}\n\nAppendProperty", "CardRegion    Japan\n\nAppendProperty", 1,
       "Line @: syntax error around command 'AppendProperty'\n"
       "  (a '}' may be missing: section 'Property' of line 30 is still open)\n"},
      {"RomSize       128M", "RomSize       256m", 1,
       "Error: RomSize '256m' is unknown.\n  (from title.rsf line @)\n"
       "  (RomSize takes: 1M, 2M, 4M, 8M, 16M, 32M, 64M, 128M, 256M, 512M, 1G, 2G, 4G, 8G, 16G, 32G)\n"},
      {"Media         GameCard", "Media         GameCard\n\tPublicSaveDataSize 64 KB", 1,
       "Error: Unknown unit 'KB' after 64 for PublicSaveDataSize\n  (from title.rsf line @)\n"
       "  (PublicSaveDataSize takes: a number of bytes, with K or M attached for KiB or MiB (64K, 1M), or disable)\n"},
      {"Media         GameCard", "Media         GameCard\n\tPublicSaveDataSize 64", 1,
       "Error: PublicSaveDataSize(=64) must be multiple of 16K.\n\n  (from title.rsf line @)\n"},
      {"CardRegion    Japan", "CardRegion    Europe\n}\n\nRating\n{\n\tPEGI_GEN 13", 1,
       "Error: Ogn4 does not define Rating Age 13.\n  (from title.rsf line @)\n"
       "  (Ogn4 takes: 0, 3, 7, 12, 16, 18, pending or free)\n"},
      {"CardRegion    Japan", "CardRegion    Japan\n}\n\nRating\n{\n\tCERO 12+", 1,
       "Error: Not supported OGN configration \"12+\"\n  (from title.rsf line @)\n"},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tAgreeEULAVersion 0", 1,
       "Error: AgreeEULAVersion must specify more than 0.\n  (from title.rsf line @)\n"},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tRomVersion 3 K", 1,
       "Line @: Unknown value 'K' for RomVersion\n  (RomVersion takes: a number: decimal, octal after a leading 0, hexadecimal after 0x; no unit)\n"
       "Error: 'title.rsf' has 1 stray character(s), the first on line @; nothing was built\n"},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tCommonClientKey TRUE", 1,
       "Error: \"CommonClientKey\" flag can't be TRUE because Application is not Secure.\n\n"
       "  (from title.rsf line @)\n"},
      {"OverlayTable  bin/arm9_table.sbin", "OverlayTable  bin/arm7_table.sbin", 1,
       "Error: Unknow format 'bin/arm9_defs.sbin' as OverlayDefs in Arm9\n"
       "  (the overlay table 'bin/arm7_table.sbin' holds 32 bytes; the 2 overlay(s) of 'bin/arm9_defs.sbin' "
       "need 64)\n  (from title.rsf line @)\n"},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tRomVersion 300", 0,
       "Warning: RomVersion 300 (0x12C) is wider than its header byte; 0x2C is written\n"
       "  (from title.rsf line @)\n"},
      // An unknown access level sets no access bit, as before, but says so.
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tSDCardAccess Full", 0,
       "Warning: SDCardAccess 'Full' is unknown; it gives no access\n  (from title.rsf line @)\n" + TakesLevel("SDCardAccess")},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tBackupAccess Raed", 0,
       "Warning: BackupAccess 'Raed' is unknown; it gives no access\n  (from title.rsf line @)\n" + TakesLevel("BackupAccess")},
      {"RomFootPadding FALSE", "RomFootPadding FALSE\n\tPhotoAccess BOGUS", 0,
       "Warning: PhotoAccess 'BOGUS' is unknown; it gives no access\n  (from title.rsf line @)\n" + TakesLevel("PhotoAccess")},
      {"MakerCode     01", "MakerCode     0$(NOPE)1", 0,
       "Warning: $(NOPE) is neither defined (-D, -M) nor in the environment; it reads as empty\n"
       "  (from title.rsf line @)\n"},
      {"Static        bin/arm7.sbin", "Static        bin/arm7.sbin", 0,
       "Warning: ARM7 static module 'bin/arm7.sbin' holds 100 bytes, but its overlay definitions "
       "'bin/arm7_defs.sbin' give its size as 8192\n  (from title.rsf line @)\n",
       [](TempDir& dir) { dir.Write("bin/arm7.sbin", std::string(100, 'x')); }},
      // A host path written with a backslash is named with a slash, and keeps its line.
      {"Static        bin/arm7.sbin", "Static        bin\\arm7.sbin", 1,
       "Error: Can't read 'bin/arm7.sbin': No such file or directory\n  (from title.rsf line @)\nError: staticFile read.\n\n",
       [](TempDir& dir) { std::filesystem::remove(dir.Path("bin/arm7.sbin")); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
    std::string spec = dir.Read("title.rsf");
    ASSERT_NE(spec.find(c.from), std::string::npos) << c.from;
    spec.replace(spec.find(c.from), c.from.size(), c.to);
    dir.Write("title.rsf", spec);
    if (c.change) c.change(dir);
    dir.Write("title.zlf", "old list file");
    dir.Write("title.srl", "old image");
    const auto before = Snapshot(dir);
    std::string lines = c.lines;
    const std::string line = std::to_string(LineOf(spec, c.to.substr(c.to.rfind('\n') + 1)));
    for (std::size_t at; (at = lines.find('@')) != std::string::npos;) lines.replace(at, 1, line);

    const CartpakResult run = RunCartpakBinary(dir.path(), {"title.rsf"});
    EXPECT_EQ(run.status, c.status) << c.to << "\n" << run.err;
    EXPECT_EQ(run.err, c.status ? lines + kStop : lines) << c.to;
    if (c.status != 0) {
      EXPECT_EQ(Snapshot(dir), before) << c.to;
    }
  }
}

}  // namespace

namespace {

// A number wider than its field warns, naming the value, what is written and
// the line, and writes what it always wrote: the image is byte for byte the
// one the written value gives.
TEST(EndToEndSpec, NarrowNumbersWarnAndWriteTheLowBytes) {
  struct Case {
    std::string wide, kept;  // a Property (or, with "Padding", RomSpec) statement and its written equivalent
    std::string warnings;    // "@" the statement's line
  };
  const Case cases[] = {
      {"RomVersion 300", "RomVersion 0x2C",
       "Warning: RomVersion 300 (0x12C) is wider than its header byte; 0x2C is written\n  (from title.rsf line @)\n"},
      {"RomVersion 0x1FF", "RomVersion 0xFF",
       "Warning: RomVersion 511 (0x1FF) is wider than its header byte; 0xFF is written\n  (from title.rsf line @)\n"},
      {"_RomType 999", "_RomType 0xE7",
       "Warning: _RomType 999 (0x3E7) is wider than its header byte; 0xE7 is written\n  (from title.rsf line @)\n"},
      {"RomVersion 3000000000", "RomVersion 0xFF",
       "Warning: 3000000000 is larger than 2147483647, the largest number a statement takes; 2147483647 is used\n"
       "  (from title.rsf line @)\n"
       "Warning: RomVersion 2147483647 (0x7FFFFFFF) is wider than its header byte; 0xFF is written\n"
       "  (from title.rsf line @)\n"},
      {"Padding 427", "Padding 0xAB",
       "Warning: Padding 427 (0x1AB) is wider than its padding byte; 0xAB is written\n  (from title.rsf line @)\n"},
  };
  auto build = [](const std::string& statement, TempDir& dir) {
    fixture::Title title = fixture::GameCardTitle();
    (statement.rfind("Padding", 0) == 0 ? title.romSpecLines : title.propertyLines) = {statement};
    EXPECT_TRUE(fixture::WriteTitle(title, dir.path()));
    return RunCartpakBinary(dir.path(), {"title.rsf"});
  };
  for (const Case& c : cases) {
    TempDir wideDir, keptDir;
    const CartpakResult wide = build(c.wide, wideDir);
    const CartpakResult kept = build(c.kept, keptDir);
    std::string warnings = c.warnings;
    const std::string line = std::to_string(LineOf(wideDir.Read("title.rsf"), c.wide));
    for (std::size_t at; (at = warnings.find('@')) != std::string::npos;) warnings.replace(at, 1, line);
    EXPECT_EQ(wide.status, 0) << c.wide << "\n" << wide.err;
    EXPECT_EQ(wide.err, warnings) << c.wide;
    EXPECT_EQ(kept.status, 0) << c.kept << "\n" << kept.err;
    EXPECT_EQ(kept.err, "") << c.kept;
    EXPECT_TRUE(wideDir.Read("title.srl") == keptDir.Read("title.srl")) << c.wide;
  }
}

}  // namespace
