// `cartpak -l` on builder titles: the list file, the name table, the overlay
// tables and the header file it writes, and the tree and layout errors that
// stop the list phase.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "header/rom_header.h"
#include "run_cartpak.h"
#include "title_builder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixture::ReadLe32;

// One F line of a list file, by field.
struct FileLine {
  // ListFile fills this struct by position, so the member order is part of its contract. It
  // differs from the order in the line, where the ROM path stands before the time. The end is
  // exclusive: a start of 0x4000 and 0x4800 bytes give an end of 0x8800.
  std::uint32_t start = 0, end = 0, padding = 0, fileId = 0, slot = 0, time = 0, align = 0, fixed = 0;
  std::string romPath;
};

// Cuts at each comma without regard to quotes, so a path with a comma in it would come out as two
// fields. An empty line gives an empty vector.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    // Takes the quotes off, so "*" in quotes is compared as a plain *. The size check keeps a lone
    // quote character from reaching substr with a length below zero.
    if (field.size() >= 2 && field.front() == '"') field = field.substr(1, field.size() - 2);
    fields.push_back(field);
  }
  return fields;
}

// Throws when the text does not start with a hex number, which ends the test as a failure instead
// of yielding a zero that could pass for a real offset.
std::uint32_t Hex(const std::string& text) { return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16)); }

// The parsed form of a list file that the tests compare against. The constructor first cuts the
// text into lines, then sorts the F and P lines into the containers below; other kinds of line
// stay reachable through lines alone.
struct ListFile {
  std::vector<std::string> lines;                 // without their CR LF
  std::map<std::string, FileLine> files;          // F lines by host path
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // F and P ranges in order
  // Kept as text, field by field, so a test picks the start (field 1) or the end (field 2) and
  // converts it with Hex itself.
  std::vector<std::vector<std::string>> pads;     // P lines

  explicit ListFile(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find("\r\n", at);
      // A tail without CR LF is dropped. A file with bare LF line ends therefore yields no lines
      // at all and fails the checks on its first and last line.
      if (end == std::string::npos) break;
      lines.push_back(text.substr(at, end - at));
      at = end + 2;
    }
    for (const std::string& line : lines) {
      std::vector<std::string> f = Fields(line);
      // The blank line ahead of "# File Images" has no fields, and f[0] would read past the end of
      // the vector.
      if (f.empty()) continue;
      // The eleven fields are the letter F, start, end, padding, file id, slot, host path, ROM
      // path, time, alignment and the fixed flag. An F line with another count is not stored, so
      // it shows up as a wrong files.size() or a failed lookup by host path.
      if (f[0] == "F" && f.size() == 11) {
        // The last two numbers are decimal, the others hexadecimal. A second line with the same
        // host path replaces the first one here, while ranges keeps both.
        files[f[6]] = {Hex(f[1]), Hex(f[2]), Hex(f[3]), Hex(f[4]), Hex(f[5]), Hex(f[8]),
                       static_cast<std::uint32_t>(std::stoul(f[9])), static_cast<std::uint32_t>(std::stoul(f[10])),
                       f[7]};
        ranges.emplace_back(Hex(f[1]), Hex(f[2]));
      } else if (f[0] == "P") {
        pads.push_back(f);
        ranges.emplace_back(Hex(f[1]), Hex(f[2]));
      }
    }
  }
};

// Reads a little-endian header field from its highest byte down: the bytes 00 40 00 00 give 0, 0,
// 0x40 and finally 0x4000. Widths up to 4 fit the result, and at() throws if the header ends
// before the field does.
std::uint32_t Field(const Bytes& header, HeaderField field) {
  std::uint32_t value = 0;
  for (std::uint32_t i = field.width; i-- > 0;) value = value << 8 | header.at(field.offset + i);
  return value;
}

// For tests that change the title before the run. GoogleTest builds a new fixture object for each
// test, so each starts with a directory of its own.
class ListPhaseTest : public ::testing::Test {
 protected:
  CartpakResult Run(const fixture::Title& title, std::vector<std::string> args = {"-l", "title.rsf", "title.zlf"}) {
    // EXPECT and not ASSERT, because the fatal macros return without a value and so compile only
    // in functions returning void.
    EXPECT_TRUE(fixture::WriteTitle(title, dir_.path()));
    return RunCartpakBinary(dir_.path(), args);
  }
  Bytes Read(const std::string& name) const {
    std::string text = dir_.Read(name);
    return Bytes(text.begin(), text.end());
  }

  TempDir dir_;
};

// Name table pieces, little-endian as written.
void Dir(Bytes& b, std::uint32_t offset, std::uint32_t firstId, std::uint32_t parent) {
  // Eight bytes per directory: four of offset, two of first file id, two of parent. The cast keeps
  // the low byte of each shifted value, so Dir(b, 82, 5, 0xF001) appends 52 00 00 00 05 00 01 F0.
  for (std::uint32_t v : {offset, offset >> 8, offset >> 16, offset >> 24, firstId, firstId >> 8, parent, parent >> 8})
    b.push_back(static_cast<std::uint8_t>(v));
}
void Name(Bytes& b, const std::string& name, std::uint8_t flag = 0) {
  // The length shares its byte with the flag in bit 7, so a name must stay below 128 bytes; the
  // error cases further down expect the program to refuse one of exactly 128.
  b.push_back(static_cast<std::uint8_t>(name.size()) | flag);
  b.insert(b.end(), name.begin(), name.end());
}
// A subdirectory entry is a name with bit 7 set, followed by the directory id: "data" with 0xF001
// becomes 84, the four letters, 01 F0.
void Sub(Bytes& b, const std::string& name, std::uint32_t id) {
  Name(b, name, 0x80);
  b.push_back(static_cast<std::uint8_t>(id));
  b.push_back(static_cast<std::uint8_t>(id >> 8));
}

// The name table of the game-card title: overlays took ids 0-3, so the root's
// files start at 4.
Bytes GameCardNameTable() {
  Bytes names;
  // The offsets are sums of entry sizes. Five directory records of 8 bytes put the root's list at
  // 40; it takes 9 + 7 + 7 + 1 = 24 bytes, so /data starts at 64, and its 9 + 8 + 1 = 18 bytes put
  // /data/levels at 82. The root has no parent, and its last value is the number of directories,
  // 5.
  Dir(names, 40, 4, 5), Dir(names, 64, 5, 0xF000), Dir(names, 82, 5, 0xF001);
  // The same sums go on: 11 + 11 + 1 = 23 bytes lead from 82 to 105, and 9 + 1 = 10 lead to 115.
  // The first ids follow the files: /data holds none itself and shares id 5 with /data/levels,
  // whose two files make /data/sound start at 7 and /docs at 8.
  Dir(names, 105, 7, 0xF001), Dir(names, 115, 8, 0xF000);
  // The zero byte closes a directory's list; it cannot be mistaken for an entry, since a name has
  // at least one byte.
  Name(names, "icon.bin"), Sub(names, "data", 0xF001), Sub(names, "docs", 0xF004), names.push_back(0);
  Sub(names, "levels", 0xF002), Sub(names, "sound", 0xF003), names.push_back(0);
  Name(names, "level1.dat"), Name(names, "level2.dat"), names.push_back(0);
  Name(names, "bgm.sdat"), names.push_back(0);
  Name(names, "readme.txt"), names.push_back(0);
  return names;
}

// One list phase of the game-card title, whose files the tests below read.
class GameCardListPhase : public ::testing::Test {
 protected:
  // GoogleTest calls this once ahead of the suite's first test, so the program runs a single time.
  // The tests share the result and must leave the directory and the parsed list as they are.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    EXPECT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir_->path()));
    run_ = new CartpakResult(RunCartpakBinary(dir_->path(), {"-l", "title.rsf", "title.zlf"}));
    list_ = new ListFile(dir_->Read("title.zlf"));
  }
  static void TearDownTestSuite() {
    delete list_;
    delete run_;
    delete dir_;
  }
  // Runs before each test, and a fatal failure here skips the test's body. That protects the tests
  // that index into the list, such as the one that takes its first eight lines.
  void SetUp() override {
    ASSERT_EQ(run_->status, 0) << run_->err;
    EXPECT_EQ(run_->err, "");
    ASSERT_GT(list_->lines.size(), 10u);
  }

  static Bytes Read(const std::string& name) {
    std::string text = dir_->Read(name);
    return Bytes(text.begin(), text.end());
  }
  // Cut to 32 bits to match the eight hex digits of the list file's time field. A file that cannot
  // be examined gives 0.
  static std::uint32_t HostTime(const std::string& name) {
    struct stat status;
    return ::stat(dir_->Path(name).c_str(), &status) == 0 ? static_cast<std::uint32_t>(status.st_mtime) : 0;
  }

  static TempDir* dir_;
  static CartpakResult* run_;
  static ListFile* list_;
};

TempDir* GameCardListPhase::dir_ = nullptr;
CartpakResult* GameCardListPhase::run_ = nullptr;
ListFile* GameCardListPhase::list_ = nullptr;

TEST_F(GameCardListPhase, ListFileHeadAndEnd) {
  const ListFile& list = *list_;
  // Compared as one vector, so a changed, added or reordered line in the head fails with both
  // versions printed. The T line carries the temporary directory, which is why it is put together
  // at run time.
  EXPECT_EQ(std::vector<std::string>(list.lines.begin(), list.lines.begin() + 8),
            (std::vector<std::string>{
                "#ZLF --- ZEBROM List File", "T,\"" + dir_->path() + "\"", "V,1.1",
                "H,\"bin/arm9_header.sbin\",\"bin/arm9_files.sbin\",9",
                "9,\"*\",\"bin/arm9.sbin\",\"bin/arm9_table.sbin\",\"bin/arm9_defs.sbin\",\"bin\"",
                "7,\"*\",\"bin/arm7.sbin\",\"bin/arm7_table.sbin\",\"bin/arm7_defs.sbin\",\"bin\"", "",
                "# File Images"}));
  EXPECT_EQ(list.lines.back(), "#");
}

// File ids, header slots and ROM paths as the F lines carry them.
TEST_F(GameCardListPhase, FileLinesCarryIdsSlotsAndRomPaths) {
  const ListFile& list = *list_;
  struct Expected { const char* host; std::uint32_t fileId, slot; const char* romPath; };
  // 0xFFFF stands for no file id or no header slot. The overlays take ids 0 to 3 across both
  // processors, with the limited one last, and the files of the tree go on from 4.
  const Expected expected[] = {
      {"bin/arm9_header.sbin", 0xFFFF, 0xFFFF, "*"},   {"bin/arm9.sbin", 0xFFFF, 0x08, "*"},
      {"bin/arm9_table.sbin", 0xFFFF, 0x14, "*"},      {"bin/main_a.sbin", 0, 0xFFFF, "*"},
      {"bin/main_b.sbin", 1, 0xFFFF, "*"},             {"bin/arm7.sbin", 0xFFFF, 0x0C, "*"},
      {"bin/arm7_table.sbin", 0xFFFF, 0x16, "*"},      {"bin/sub_a.sbin", 2, 0xFFFF, "*"},
      {"bin/arm9_files.sbin", 0xFFFF, 0x10, "*"},      {"*FILEALLOC", 0xFFFF, 0x12, "*"},
      {"banner.bnr", 0xFFFF, 0x1A, "*"},               {"ltd_header.bin", 0xFFFF, 0xFFFF, "*"},
      {"ltd/arm9i.sbin", 0xFFFF, 0x70, "*"},           {"ltd/main_ltd.sbin", 3, 0xFFFF, "*"},
      {"ltd/arm7i.sbin", 0xFFFF, 0x74, "*"},           {"files/icon.bin", 4, 0xFFFF, "/icon.bin"},
      {"files/data/levels/level1.dat", 5, 0xFFFF, "/data/levels/level1.dat"},
      {"files/data/levels/level2.dat", 6, 0xFFFF, "/data/levels/level2.dat"},
      {"files/data/sound/bgm.sdat", 7, 0xFFFF, "/data/sound/bgm.sdat"},
      {"files/docs/readme.txt", 8, 0xFFFF, "/docs/readme.txt"},
  };
  // Catches lines the table does not know; the loop below catches entries the list lacks.
  EXPECT_EQ(list.files.size(), std::size(expected));
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.host);
    // Fatal, because at() would throw for an absent host path.
    ASSERT_EQ(list.files.count(e.host), 1u);
    const FileLine& f = list.files.at(e.host);
    EXPECT_EQ(f.fileId, e.fileId);
    EXPECT_EQ(f.slot, e.slot);
    EXPECT_EQ(f.romPath, e.romPath);
    // Files of the tree are not fixed, everything else is. The second condition is needed because
    // 0xFFFF is also above 4: id 3 gives 1, id 4 gives 0, and 0xFFFF gives 1.
    EXPECT_EQ(f.fixed, e.fileId >= 4 && e.fileId != 0xFFFF ? 0u : 1u);
    EXPECT_EQ(f.padding, 0xFFu);
  }
  EXPECT_EQ(list.files.at("files/icon.bin").time, HostTime("files/icon.bin"));
}

TEST_F(GameCardListPhase, PlacementOfTheItems) {
  const ListFile& list = *list_;
  // Eight bytes for each of the nine file ids, 0 to 8: 72 bytes.
  EXPECT_EQ(list.files.at("*FILEALLOC").end - list.files.at("*FILEALLOC").start, 9u * 8);
  EXPECT_EQ(list.files.at("bin/arm9.sbin").start, 0x4000u);
  // The static modules are placed without their footers.
  EXPECT_EQ(list.files.at("bin/arm9.sbin").end, 0x4000u + 0x4800);
  EXPECT_EQ(list.files.at("ltd_header.bin").start % 0x80000, 0u);
  // Ranges never overlap and rise through the image.
  for (std::size_t i = 1; i < list.ranges.size(); ++i)
    EXPECT_LE(list.ranges[i - 1].second, list.ranges[i].first) << i;
  // The last range ends on a digest block.
  EXPECT_EQ(list.ranges.back().second % 1024, 0u);
}

TEST_F(GameCardListPhase, NameTable) { EXPECT_EQ(Read("bin/arm9_files.sbin"), GameCardNameTable()); }

// Overlay tables: file ids at byte 24 of each entry; the limited overlay's
// entry appended to the ARM9 table.
TEST_F(GameCardListPhase, OverlayTablesCarryTheFileIds) {
  const Bytes arm9Table = Read("bin/arm9_table.sbin");
  ASSERT_EQ(arm9Table.size(), 3u * 32);
  // The ARM9 table has two overlays of its own plus the limited one. The third entry's first word
  // is 2, its place in this table, but its file id is 3, because the ARM7 overlay took id 2 in
  // between.
  EXPECT_EQ(ReadLe32(arm9Table, 24), 0u);
  EXPECT_EQ(ReadLe32(arm9Table, 32 + 24), 1u);
  EXPECT_EQ(ReadLe32(arm9Table, 64), 2u);
  EXPECT_EQ(ReadLe32(arm9Table, 64 + 24), 3u);
  EXPECT_EQ(ReadLe32(Read("bin/arm7_table.sbin"), 24), 2u);
}

// The header file carries the table sizes, the areas and the digest layout
// that the list file shows.
TEST_F(GameCardListPhase, HeaderFileAgreesWithTheListFile) {
  const ListFile& list = *list_;
  const Bytes header = Read("bin/arm9_header.sbin");
  ASSERT_EQ(header.size(), 0x4000u);
  // Fatal, since the checks below index into the P lines. Their order in the list file is what
  // ties a pad to a header field.
  ASSERT_EQ(list.pads.size(), 4u);
  const FileLine& limitedHeader = list.files.at("ltd_header.bin");
  EXPECT_EQ(Field(header, hdr::headerSize), 0x4000u);
  EXPECT_EQ(Field(header, hdr::fntSize), GameCardNameTable().size());
  EXPECT_EQ(Field(header, hdr::fatSize), 9u * 8);
  EXPECT_EQ(Field(header, hdr::arm9OverlaySize), 3u * 32);
  EXPECT_EQ(Field(header, hdr::arm7OverlaySize), 32u);
  EXPECT_EQ(Field(header, hdr::bannerSize), 9152u);
  // The area borders are counted in units of 0x80000 bytes, which is 1 << 19: an end of 0x83000
  // would give 1.
  EXPECT_EQ(Field(header, hdr::zebAreaStart), limitedHeader.end >> 19);
  EXPECT_EQ(Field(header, hdr::normalAreaEnd), limitedHeader.end >> 19);
  EXPECT_EQ(Field(header, hdr::mrdDigestAreaOffset), 0x4000u);
  // The first digest area runs from the end of the header file up to the start of the first P
  // range, where the digest1 table begins.
  EXPECT_EQ(Field(header, hdr::mrdDigestAreaOffset) + Field(header, hdr::mrdDigestAreaSize),
            Hex(list.pads[0][1]));
  EXPECT_EQ(Field(header, hdr::zebDigestAreaOffset), limitedHeader.end);
  EXPECT_EQ(Field(header, hdr::digest1TableOffset), Hex(list.pads[0][1]));
  // The table's size spans the first two P ranges, from the start of one to the end of the other,
  // whereas the entry count further down uses the first range alone.
  EXPECT_EQ(Field(header, hdr::digest1TableSize), Hex(list.pads[1][2]) - Hex(list.pads[0][1]));
  EXPECT_EQ(Field(header, hdr::mrdUsedSize), Hex(list.pads[2][2]));
  EXPECT_EQ(Field(header, hdr::digest2TableOffset) % 512, 0u);
  EXPECT_EQ(Field(header, hdr::digest1BlockSize), 1024u);
  EXPECT_EQ(Field(header, hdr::digest2CoveredDigest1Num), 32u);
  // Digest1 entries cover both digest areas block by block.
  EXPECT_EQ((Hex(list.pads[0][2]) - Hex(list.pads[0][1])) / 20,
            (Field(header, hdr::mrdDigestAreaSize) + Field(header, hdr::zebDigestAreaSize)) / 1024);
}

TEST_F(ListPhaseTest, NandTitleHasNoLimitedHeaderLine) {
  const CartpakResult run = Run(fixture::NandTitle());
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(dir_.Read("title.zlf"));
  EXPECT_EQ(list.files.count("ltd_header.bin"), 0u);
  const Bytes header = Read("bin/arm9_header.sbin");
  // Without a limited header there is no border to record, so both fields stay zero, unlike in the
  // game-card title.
  EXPECT_EQ(Field(header, hdr::zebAreaStart), 0u);
  EXPECT_EQ(Field(header, hdr::normalAreaEnd), 0u);
  // The ZebRom area starts at the MirdaRom end (digest region + 512) on a digest block.
  const std::uint32_t zebStart = Field(header, hdr::zebDigestAreaOffset);
  // Rounds up to a multiple of 1024: a used size of 65536 gives 66048 with the 512 added and 66560
  // after rounding. A sum that is already a multiple stays as it is.
  EXPECT_EQ(zebStart, (Field(header, hdr::mrdUsedSize) + 512 + 1023) / 1024 * 1024);
  EXPECT_EQ(list.files.at("ltd/arm9i.sbin").start, zebStart);
}

TEST_F(ListPhaseTest, FilesOfTheZebRomAreaFollowTheLimitedModules) {
  fixture::Title title = fixture::GameCardTitle();
  // The data tree stays in the normal area, while icon.bin and docs are named after "Put ZebRom"
  // and so land behind the limited modules. The closing "Put MirdaRom" switches the area back.
  title.fileStatements = {"data"};
  title.romSpecLines = {"Put ZebRom", "HostRoot files", "File icon.bin docs", "Put MirdaRom"};
  const CartpakResult run = Run(title);
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(dir_.Read("title.zlf"));
  const std::uint32_t limitedEnd = list.files.at("ltd/arm7i.sbin").end;
  EXPECT_LT(list.files.at("files/data/sound/bgm.sdat").end, list.files.at("ltd_header.bin").start);
  // Equality is allowed, as the first file may begin right where the last limited module ends.
  EXPECT_GE(list.files.at("files/icon.bin").start, limitedEnd);
  EXPECT_GT(list.files.at("files/docs/readme.txt").start, list.files.at("files/icon.bin").start);
  // The area changes the layout order, not the file ids.
  EXPECT_EQ(list.files.at("files/icon.bin").fileId, 4u);
  EXPECT_EQ(list.files.at("files/docs/readme.txt").fileId, 8u);
}

TEST_F(ListPhaseTest, DllFileItemsGetDLines) {
  fixture::Title title = fixture::GameCardTitle();
  // Both spellings of the processor, "ARM9" and "A7", are tried; the D lines show them as 9 and 7.
  title.romSpecLines = {"DllFile files/icon.bin lib/icon.dll ARM9", "DllFile files/docs/readme.txt lib/docs.dll A7"};
  const CartpakResult run = Run(title);
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(dir_.Read("title.zlf"));
  // The file id is that of the first item whose host path begins with the
  // DllFile host path: here the File item of the same host file.
  EXPECT_NE(std::find(list.lines.begin(), list.lines.end(), "D,0004,\"lib/icon.dll\",9"), list.lines.end());
  EXPECT_NE(std::find(list.lines.begin(), list.lines.end(), "D,0008,\"lib/docs.dll\",7"), list.lines.end());
}

TEST_F(ListPhaseTest, ShortHeaderTemplate) {
  fixture::Title title = fixture::GameCardTitle();
  title.templateSize = 0x3B8;
  const CartpakResult run = Run(title);
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(dir_.Read("title.zlf"));
  EXPECT_EQ(list.files.at("bin/arm9_header.sbin").end, 0x3B8u);
  // The module does not start right at the header's end: 0x48 bytes lie between 0x3B8 and 0x400.
  EXPECT_EQ(list.files.at("bin/arm9.sbin").start, 0x400u);
  EXPECT_EQ(Read("bin/arm9_header.sbin").size(), 0x3B8u);
}

TEST_F(ListPhaseTest, ListFileToStandardOutput) {
  const CartpakResult run = Run(fixture::GameCardTitle(), {"-l", "title.rsf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(run.out);
  EXPECT_EQ(list.lines.front(), "#ZLF --- ZEBROM List File");
  EXPECT_EQ(list.files.size(), 20u);
  // Looks at the raw output because ListFile drops an unfinished last line and could not show that
  // the closing CR LF is there.
  EXPECT_EQ(run.out.substr(run.out.size() - 3), "#\r\n");
  EXPECT_EQ(Read("bin/arm9_header.sbin").size(), kRomHeaderSize);  // the side files are in place
}

struct ErrorCase {
  const char* what;
  // A plain function pointer, so the lambdas in the table cannot capture anything; each gets a
  // fresh game-card title and spoils one thing in it.
  void (*change)(fixture::Title&);
  std::string message;  // without "Error: " and the closing "\nStop.\n"
};

TEST_F(ListPhaseTest, TreeAndLayoutErrorsStopTheListPhase) {
  const ErrorCase cases[] = {
      {"names equal without case",
       [](fixture::Title& t) { t.files = {{"data/x.bin", 4}, {"Data/X.BIN", 4}}; },
       "Two or more files assigned to one filename entry '/data/x.bin'"},
      {"a file where a directory is needed",
       [](fixture::Title& t) { t.files = {{"a", 4}, {"A/b", 4}}; },
       "Same directory entry exists '/a'"},
      {"a name of 128 bytes",
       [](fixture::Title& t) { t.files = {{"d/" + std::string(128, 'n'), 4}}; },
       "Too long EntryName '" + std::string(128, 'n') + "', must be < 128"},
      {"banner one byte short", [](fixture::Title& t) { t.bannerSize = 9151; },
       "ZEB application must be specified ZEB banner.\n  (from title.rsf line 38)"},
      {"limited header one byte short", [](fixture::Title& t) { t.limitedHeaderSize = 0x2FFF; },
       "RomHeaderLtd size.\n  (from title.rsf line 39)"},
      // The walk stops at the first directory past the limit, with the
      // message the file tree gives.
      {"more directories than ids",
       [](fixture::Title& t) {
         // The title's own files go first. The 4100 directories, with "top" and the root, make
         // 4102, past the limit of 4096.
         t.files.clear();
         for (int i = 0; i < 4100; ++i) t.files.push_back({"top/d" + std::to_string(i) + "/f", 1});
       },
       "Too many directory entry, must be < 4096"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory per case instead of the fixture's, so that files written for one case cannot
    // affect the next or stand in for its list file.
    TempDir dir;
    fixture::Title title = fixture::GameCardTitle();
    c.change(title);
    ASSERT_TRUE(fixture::WriteTitle(title, dir.path()));
    const CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "title.rsf", "title.zlf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error: " + c.message + "\nStop.\n");
    EXPECT_FALSE(dir.Exists("title.zlf"));
  }
}

TEST_F(ListPhaseTest, OffsetBackwardsNamesBothOffsets) {
  fixture::Title title = fixture::GameCardTitle();
  // The header alone already reaches 0x4000, so an offset of 0x1000 lies behind the current
  // position.
  title.romSpecLines = {"Offset 0x1000"};
  const CartpakResult run = Run(title);
  EXPECT_EQ(run.status, 1);
  const std::string start =
      "Error: 'Offset' value is less than the current Offset. Can't set backward\n"
      "    Value:0x00001000  Current:0x";
  EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
  // Skips the eight hex digits of the current offset, which depend on the layout, and compares the
  // rest exactly.
  EXPECT_EQ(run.err.substr(start.size() + 8), "\n\nStop.\n");
}

}  // namespace

// The sample title that `make demo` builds, copied so the run leaves the build
// tree as it is.
TEST(SampleTitle, Builds) {
  TempDir dir;
  std::filesystem::copy(SAMPLE_TITLE_DIR, dir.path(), std::filesystem::copy_options::recursive);
  // A full build, without -l. Both output names are left out, and the checks below find them as
  // sample.srl and sample.zlf, after the spec file.
  const CartpakResult run = RunCartpakBinary(dir.path(), {"sample.rsf"});
  ASSERT_EQ(run.status, 0) << run.err;
  const ListFile list(dir.Read("sample.zlf"));
  EXPECT_EQ(list.lines.front(), "#ZLF --- ZEBROM List File");
  EXPECT_EQ(list.files.at("files/docs/readme.txt").fileId, 8u);
  EXPECT_EQ(list.lines.back(), "#");
  EXPECT_GE(std::filesystem::file_size(dir.Path("sample.srl")), list.ranges.back().second);
}

namespace {
// Every file below DIR but those below SKIP, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& dir, const std::string& skip) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string relative = std::filesystem::relative(entry.path(), dir).string();
    // The slash keeps the match to the directory itself: skipping "out" leaves out "out/a.bin" but
    // not "outer.bin".
    if (!entry.is_regular_file() || relative.starts_with(skip + "/")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // The stream-buffer iterators copy the bytes unchanged; formatted reading would skip white
    // space and make different files look equal.
    files[relative] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}
}  // namespace

// --side-dir takes every file the list phase makes out of the title's tree:
// the title stays byte for byte as it was, the image is the one a plain build
// makes, and -r finds the side files through the list file.
TEST_F(ListPhaseTest, SideDirTakesTheGeneratedFilesAndLeavesTheTitleAsItWas) {
  const fixture::Title title = fixture::GameCardTitle();
  ASSERT_TRUE(fixture::WriteTitle(title, dir_.path()));
  // Made before the snapshot and skipped in both, so the comparison covers the title's own tree
  // alone.
  dir_.MakeDir("out");
  const auto before = FilesBelow(dir_.path(), "out");
  const CartpakResult run =
      RunCartpakBinary(dir_.path(), {"--side-dir=out", "title.rsf", "out/title.srl", "out/title.zlf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesBelow(dir_.path(), "out"), before);
  const ListFile list(dir_.Read("out/title.zlf"));
  EXPECT_EQ(list.lines.at(3), "H,\"out/arm9_header.sbin\",\"out/arm9_files.sbin\",9");
  // Just the overlay table moves to "out", because the list phase writes file ids into it. The
  // module and its definitions are read only and keep their paths in the title.
  EXPECT_EQ(list.lines.at(4), "9,\"*\",\"bin/arm9.sbin\",\"out/arm9_table.sbin\",\"bin/arm9_defs.sbin\",\"bin\"");

  TempDir plain;
  ASSERT_TRUE(fixture::WriteTitle(title, plain.path()));
  ASSERT_EQ(RunCartpakBinary(plain.path(), {"title.rsf"}).status, 0);
  // The plain build updates the table inside "bin", so equal images show that the place of the
  // side files does not reach the ROM.
  EXPECT_EQ(dir_.Read("out/title.srl"), plain.Read("title.srl"));
  EXPECT_EQ(dir_.Read("out/arm9_table.sbin"), plain.Read("bin/arm9_table.sbin"));

  // No --side-dir here: the paths under "out" come from the list file itself.
  const CartpakResult again = RunCartpakBinary(dir_.path(), {"-r", "out/title.zlf", "out/again.srl"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(dir_.Read("out/again.srl"), plain.Read("title.srl"));
}

TEST_F(ListPhaseTest, SideFilesOfOneNameAreRefused) {
  fixture::Title title = fixture::GameCardTitle();
  // The header template gets the file name of the ARM9 overlay table in another folder. The side
  // directory keeps just the last part of a path, so both would become out/arm9_table.sbin and one
  // would overwrite the other.
  title.propertyLines = {"RomHeader other/arm9_table.sbin"};
  ASSERT_TRUE(fixture::WriteTitle(title, dir_.path()));
  dir_.MakeDir("out");
  const CartpakResult run = RunCartpakBinary(dir_.path(), {"--side-dir=out", "-l", "title.rsf", "out/title.zlf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'other/arm9_table.sbin' and 'bin/arm9_table.sbin' would both be written as "
                         "'out/arm9_table.sbin'"),
            std::string::npos)
      << run.err;
  // The clash has to stop the run before a list file is left behind that names one side file for
  // two purposes.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("out/title.zlf")));
}
