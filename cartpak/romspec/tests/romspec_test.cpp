// The RomSpec section and the processor sections: items, their attributes,
// the segment sequences, overlay items and their numbering.
#include <string>
#include <vector>

#include "romspec/tests/spec_fixture.h"

namespace {

class RomSpecItems : public SpecTitle {
 protected:
  // "KIND(arm) hostPath [romPath] align=.. min=.. [offset=..]" per item.
  static std::vector<std::string> Items(const SpecModel& model) {
    std::vector<std::string> lines;
    // Walks the list in link order, which is the order of the layout, and prints the id beside it
    // so that a gap between id and position shows.
    for (const RomItem* item = model.first; item; item = item->next) {
      std::string line = std::to_string(item->id) + " " + ItemKindName(item->kind);
      // A negative arm marks an item that belongs to no processor, such as the header or a file.
      if (item->arm >= 0) line += std::string("(") + ArmName(item->arm) + ")";
      line += " " + item->hostPath.str();
      if (item->romPath) line += " " + item->romPath.str();
      line += " align=" + std::to_string(item->attributes.align);
      // The minimum and the offset are printed only when present. A line without them therefore
      // also states that no pending value of an earlier step ended up on this item.
      if (item->attributes.offsetMin) line += " min=" + std::to_string(item->attributes.offsetMin);
      if (item->attributes.offsetGiven) line += " offset=" + std::to_string(item->attributes.offset);
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(RomSpecItems, BaseAndLtdSegmentSequences) {
  dir_.Write("bin/main.defs", OverlayDefs({"main_a.sbin", "main_b.sbin"}));
  dir_.Write("bin/main.tbl", OverlayTable(2));
  dir_.Write("bin/sub.defs", OverlayDefs({"sub_a.sbin"}));
  dir_.Write("bin/sub.tbl", OverlayTable(1));
  // The digest block size of 2048 is set here because the alignment of the LTD static modules
  // follows it; with the default of 1024 they get 1024, as LtdOverlaysContinueTheBaseNumbering
  // shows.
  ParseResult result = Parse(
      "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/main.defs\n OverlayTable bin/main.tbl\n}\n"
      "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/sub.defs\n OverlayTable bin/sub.tbl\n}\n" +
      std::string(kLtdSections) +
      "Property {\n RomHeaderLtd bin/ltd_header.sbin\n BannerFile banner.bnr\n DigestParam 2048 32\n}\n" + kRomSpec);
  ASSERT_TRUE(result.ok) << result.errors;
  // The minimum of 32768 (0x8000) comes after the ARM9 static module and is used up by the next
  // item, here the overlay table. The overlay names are taken relative to the directory of their
  // definition file, so "main_a.sbin" becomes "bin/main_a.sbin".
  EXPECT_EQ(Items(base_), (std::vector<std::string>{
                                   "0 ROMHEADER bin/main_header.sbin align=512",
                                   "1 STATIC(Arm9) bin/main.sbin align=512",
                                   "2 OVERLAYTABLE(Arm9) bin/main.tbl align=512 min=32768",
                                   "3 OVERLAYS(Arm9) bin/main_a.sbin align=512",
                                   "4 OVERLAYS(Arm9) bin/main_b.sbin align=512",
                                   "5 STATIC(Arm7) bin/sub.sbin align=512",
                                   "6 OVERLAYTABLE(Arm7) bin/sub.tbl align=512",
                                   "7 OVERLAYS(Arm7) bin/sub_a.sbin align=512",
                                   "8 FILENAME bin/main_files.sbin align=512",
                                   "9 FILEALLOC *FILEALLOC align=512",
                                   "10 BANNER banner.bnr align=512",
                               }));
  // The LTD model has its own ids from 0 and no file name, allocation or banner segments, although
  // the spec names a banner.
  EXPECT_EQ(Items(ltd_), (std::vector<std::string>{
                                  "0 ROMHEADER LTD bin/ltd_header.sbin align=512",
                                  "1 STATIC(Arm9) bin/main_ltd.sbin align=2048",
                                  // no LTD overlays: their minimum goes to the next item
                                  "2 STATIC(Arm7) bin/sub_ltd.sbin align=2048 min=16384",
                              }));
  // For a kind with several items the slot holds the first one, here main_a and not main_b.
  EXPECT_EQ(SegmentSlot(base_, KIND_OVERLAYS, kArm9)->name, "bin/main_a.sbin");
  EXPECT_EQ(SegmentSlot(base_, KIND_STATIC, kArm7)->name, "bin/sub.sbin");
  EXPECT_EQ(SegmentSlot(base_, KIND_FILEALLOC, -1)->attributes.tagType, TAGTYPE_NONE);
  EXPECT_EQ(SegmentSlot(base_, KIND_OVERLAYS, kArm9)->attributes.tagType, TAGTYPE_ID);
  // Matches the ids 0 to 10 above.
  EXPECT_EQ(base_.itemCount, 11);
}

TEST_F(RomSpecItems, AttributesPassToTheNextItemAdded) {
  dir_.Write("data/a.bin", "a");
  dir_.Write("data/b.bin", "b");
  dir_.Write("data/.dot", "d");
  // Without ARM9 overlays the 0x8000 minimum is handed on to the ARM7 static
  // module; a second All adds nothing and leaves its minimum pending.
  ParseResult result = ParseTitle("", " Offset 0x10000\n Align 3\n Segment All\n Put ZebRom\n Segment All\n"
                                      " AlignAll 64\n Padding 0x1AB\n Fixed TRUE\n File data/*.bin\n"
                                      " Reject CVS\n Root /r\n HostRoot data\n Align 1024\n File .dot\n");
  ASSERT_TRUE(result.ok) << result.errors;
  // All of these are notes on an accepted spec. The refused "Align 3" is dropped, so the header
  // keeps 512. The second "Segment All" is reported once for each segment that exists already, all
  // on the line of that one statement.
  EXPECT_EQ(result.errors,
            "Line 22: Align value must be power of 2. Ignored around command '3'\n"
            "Line 25: Segment 'ROMHEADER' already specified. Ignored around command 'All'\n"
            "Line 25: Segment 'STATIC' already specified. Ignored around command 'All'\n"
            "Line 25: Segment 'STATIC' already specified. Ignored around command 'All'\n"
            "Line 25: Segment 'FILENAME' already specified. Ignored around command 'All'\n"
            "Line 25: Segment 'FILEALLOC' already specified. Ignored around command 'All'\n"
            "Warning: Padding 427 (0x1AB) is wider than its padding byte; 0xAB is written\n  (from t.rsf line 27)\n");
  // Offset, Align and the minimum are each used up by one item, while AlignAll lasts: both .bin
  // files get 64, and only .dot gets the 1024 of the later Align. Root and HostRoot affect only
  // the File after them, so ".dot" is looked up as data/.dot and stored as /r/.dot.
  EXPECT_EQ(Items(base_), (std::vector<std::string>{
                                   "0 ROMHEADER bin/main_header.sbin align=512 offset=65536",
                                   "1 STATIC(Arm9) bin/main.sbin align=512",
                                   "2 STATIC(Arm7) bin/sub.sbin align=512 min=32768",
                                   "3 FILENAME bin/main_files.sbin align=512",
                                   "4 FILEALLOC *FILEALLOC align=512",
                                   "5 FILE data/a.bin /data/a.bin align=64 min=32768",
                                   "6 FILE data/b.bin /data/b.bin align=64",
                                   "7 FILE data/.dot /r/.dot align=1024",
                               }));
  // Two steps back from the end, past .dot and b.bin.
  const RomItem* a = ItemBefore(base_, ItemBefore(base_, base_.last));
  // 0x1AB does not fit a byte, so its low eight bits are used, as the warning says.
  EXPECT_EQ(a->attributes.padding, 0xAB);
  EXPECT_EQ(a->attributes.fixed, kFixedYes);
  EXPECT_EQ(a->attributes.put, 1u);
  EXPECT_EQ(SegmentSlot(base_, KIND_ROMHEADER, -1)->attributes.put, 0u);  // segments stay in the base area
  // The Reject statement takes the place of the default list, whose ".?*" entry is checked in
  // DefaultFileNamesAndRejects.
  EXPECT_EQ(base_.rejectList, (std::vector<std::string>{"CVS"}));
  EXPECT_FALSE(base_.hostRoot.has_value());  // released at the section's end
}

TEST_F(RomSpecItems, TagTypeAndOffsetMinOfFiles) {
  dir_.Write("data/a.bin", "a");
  dir_.Write("data/b.bin", "b");
  // TagType Id and OffsetMin are meant for the first file. The statements between the two files
  // set tag type and Fixed back, but not OffsetMin, which ends by itself.
  ParseResult result = ParseTitle("", " Segment All\n TagType Id\n OffsetMin 0x40000\n File data/a.bin\n"
                                      " TagType Default\n Fixed Default\n File data/b.bin\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const RomItem* b = base_.last;
  const RomItem* a = ItemBefore(base_, b);
  EXPECT_EQ(a->attributes.tagType, TAGTYPE_ID);
  EXPECT_FALSE(a->romPath.has_value());  // only named items get a ROM path
  // Written as 0x40000 and larger than the minimum handed out by the segments, so it can only come
  // from the statement.
  EXPECT_EQ(a->attributes.offsetMin, 0x40000u);
  // "Default" gives a file the name tag; segments have defaults of their own, such as none for
  // FILEALLOC and the id for overlays.
  EXPECT_EQ(b->attributes.tagType, TAGTYPE_NAME);
  EXPECT_EQ(b->attributes.offsetMin, 0u);
  EXPECT_EQ(b->attributes.fixed, kFixedDefault);
  // The parse only builds the item list. File ids and header slots still hold their "none" values
  // when it ends.
  EXPECT_EQ(b->fileId, kNoFileId);
  EXPECT_EQ(b->headerSlot, kNoHeaderSlot);
}

TEST_F(RomSpecItems, DefaultFileNamesAndRejects) {
  // Both directories hold a file that must be left out. If either were walked, the list could end
  // with an item other than keep.
  dir_.Write("data/.git/x", "x");
  dir_.Write("data/CVS/x", "x");
  dir_.Write("data/keep", "k");
  // Has to be set before the parse, because the padding default is put into the attributes while
  // the spec is read.
  options_.toolVersion = 1;
  ParseResult result = ParseTitle("", " Segment All\n File data\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const PropertyBlock& property = base_.property;
  // The spec names no header or file name table; both paths are made from the ARM9 static module,
  // so "bin/main.sbin" gives "bin/main_header.sbin" and "bin/main_files.sbin".
  EXPECT_EQ(property.RomHeader, "bin/main_header.sbin");
  EXPECT_EQ(property.FileName, "bin/main_files.sbin");
  EXPECT_EQ(property.RomHeaderTemplate, "./kit/rom_header.template.sbin");
  EXPECT_EQ(ltd_.property.RomHeader, "bin/main_header.sbin");
  // A directory given to File keeps its own name in the ROM path, so the file is /data/keep and
  // not /keep.
  EXPECT_EQ(base_.last->romPath, "/data/keep");
  EXPECT_EQ(base_.last->attributes.padding, 0x00);  // format version 1
  EXPECT_EQ(base_.rejectList, (std::vector<std::string>{"CVS", "vssver.scc", ".?*"}));
}

TEST_F(RomSpecItems, DllFileTakesTheDigestBlockAlignment) {
  dir_.Write("lib/a.dll", "x");
  // The first DllFile is written with a backslash and follows an Align; the second has neither, so
  // the two show the pending and the default alignment side by side.
  ParseResult result = ParseTitle(" DigestParam 4096 32\n", " Segment All\n Align 8192\n DllFile lib\\a.dll dll/a ARM9\n"
                                                           " DllFile lib/a.dll dll/b ARM7\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const RomItem* second = base_.last;
  const RomItem* first = ItemBefore(base_, second);
  EXPECT_EQ(first->name, "ARM9");
  // The backslash of the spec is stored as a slash.
  EXPECT_EQ(first->hostPath, "lib/a.dll");
  EXPECT_EQ(first->romPath, "dll/a");
  // The pending Align of 8192 is larger than the digest block and is kept. It is used up here, so
  // the second DLL falls back to the block size of 4096.
  EXPECT_EQ(first->attributes.align, 8192u);
  EXPECT_EQ(first->attributes.isDll, 1u);
  EXPECT_EQ(second->attributes.align, 4096u);
  // The DLL mark belongs to the item alone. If it stayed in the running attributes, every later
  // File would be taken for a DLL.
  EXPECT_EQ(base_.attributes.isDll, 0u);
}

TEST_F(RomSpecItems, LtdOverlaysContinueTheBaseNumbering) {
  dir_.Write("bin/main.defs", OverlayDefs({"a.sbin", "b.sbin"}));
  dir_.Write("bin/main.tbl", OverlayTable(2));
  dir_.Write("ltd/ovl.defs", OverlayDefs({"x.sbin", "y.sbin", "z.sbin"}));
  dir_.Write("ltd/ovl.tbl", OverlayTable(3));
  // The sections are out of their usual order on purpose: Arm9Ltd stands before Arm9 and Arm7Ltd
  // behind RomSpec, and the overlays must still come out with the base ones first.
  ParseResult result = Parse(
      "Arm9Ltd {\n Static ltd/main.sbin\n OverlayDefs ltd/ovl.defs\n OverlayTable ltd/ovl.tbl\n}\n"
      "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/main.defs\n OverlayTable bin/main.tbl\n}\n"
      "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n" + std::string(kProperty) + kRomSpec +
      "Arm7Ltd {\n Static ltd/sub.sbin\n OverlayDefs bin/none.defs\n}\n");
  ASSERT_TRUE(result.ok) << result.errors;
  const ArmSection& arm9 = base_.arm[kArm9];
  // Two base overlays and three LTD overlays. ASSERT guards the walk over overlayItems below.
  ASSERT_EQ(arm9.overlayCount, 5);
  std::vector<std::string> names;
  for (const RomItem* item : arm9.overlayItems) names.push_back(item->name.str() + "#" + std::to_string(item->id));
  // The ids come from two models, so 3 and 4 occur twice. An id names an item only together with
  // its model.
  EXPECT_EQ(names, (std::vector<std::string>{"bin/a.sbin#3", "bin/b.sbin#4", "ltd/x.sbin#2", "ltd/y.sbin#3",
                                             "ltd/z.sbin#4"}));
  EXPECT_EQ(Items(ltd_), (std::vector<std::string>{
                                  "0 ROMHEADER LTD bin/ltd_header.sbin align=512",
                                  "1 STATIC(Arm9) ltd/main.sbin align=1024",
                                  "2 OVERLAYS(Arm9) ltd/x.sbin align=1024 min=16384",
                                  // the step's alignment lasts for its first item only
                                  "3 OVERLAYS(Arm9) ltd/y.sbin align=512",
                                  "4 OVERLAYS(Arm9) ltd/z.sbin align=512",
                                  "5 STATIC(Arm7) ltd/sub.sbin align=1024",
                              }));
  // The LTD list has overlay items, yet their slot is empty, so they have to be reached through
  // the list or the arm section.
  EXPECT_EQ(SegmentSlot(ltd_, KIND_OVERLAYS, kArm9), nullptr);
  // The LTD section counts its own three only, while the base section counts all five.
  EXPECT_EQ(ltd_.arm[kArm9].overlayCount, 3);
}

// A run writes the base overlay table back with the LTD overlays' entries
// behind the base ones; the next parse must take that table.
TEST_F(RomSpecItems, BaseOverlayTableGrownByTheLtdEntries) {
  struct Case {
    std::string baseTable;  // two base overlays
    int ltdOverlays;
    int ltdTableEntries;
    std::string errors;     // empty: accepted
  };
  // Each 32-byte entry is filled with its own letter, A, B, C and so on, so the check at the end
  // can tell which entries were kept and not just how many bytes.
  auto entries = [](int count) {
    std::string table;
    for (int k = 0; k < count; ++k) table += std::string(32, static_cast<char>('A' + k));
    return table;
  };
  // The refusal names the table, its size and the size the overlays need.
  auto base = [](int bytes) {
    // The number is the size of the whole table: 80 bytes is no multiple of 32, and 32 bytes is
    // less than the 64 that two overlays need.
    return "Error: Unknow format 'bin/main.defs' as OverlayDefs in Arm9\n  (the overlay table 'bin/main.tbl' holds " +
           std::to_string(bytes) + " bytes; the 2 overlay(s) of 'bin/main.defs' need 64)\n  (from t.rsf line 4)\n";
  };
  auto appended = [](int entries, int ltd) {
    // Only the entries past the first two are counted. A table of four with one LTD overlay
    // therefore reads as 2 against 1.
    return "Error: Unknow format 'bin/main.defs' as OverlayDefs in Arm9\n  (the overlay table 'bin/main.tbl' holds " +
           std::to_string(entries) + " entries after its own; the LTD section has " + std::to_string(ltd) +
           " overlay(s))\n  (from t.rsf line 4)\n";
  };
  // The base table may hold its own entries alone or exactly as many more as there are LTD
  // overlays. 3 entries with 1 LTD overlay pass as 2 + 1; with 0 or 2 LTD overlays the same table
  // is refused.
  const Case cases[] = {
      {entries(2), 1, 1, ""},
      {entries(3), 1, 1, ""},
      {entries(4), 2, 2, ""},
      {entries(3), 0, 0, appended(1, 0)},
      {entries(4), 1, 1, appended(2, 1)},
      {entries(3), 2, 2, appended(1, 2)},
      {entries(2) + std::string(16, 'x'), 1, 1, base(80)},
      {entries(1), 1, 1, base(32)},
      {entries(2), 1, 2,
       "Error: Unknow format 'ltd/ovl.defs' as OverlayDefs in Arm9\n  (the overlay table 'ltd/ovl.tbl' holds 64 "
       "bytes; the 1 overlay(s) of 'ltd/ovl.defs' need 32)\n  (from t.rsf line 13)\n"},  // only the base grows
  };
  dir_.Write("bin/main.defs", OverlayDefs({"a.sbin", "b.sbin"}));
  for (const Case& c : cases) {
    dir_.Write("bin/main.tbl", c.baseTable);
    dir_.Write("ltd/ovl.defs", c.ltdOverlays == 1 ? OverlayDefs({"x.sbin"}) : OverlayDefs({"x.sbin", "y.sbin"}));
    dir_.Write("ltd/ovl.tbl", OverlayTable(c.ltdTableEntries));
    // Without LTD overlays the section points at bin/none.defs and names no table, so the ltd
    // files written above are not used in that round.
    const std::string ltdDefs = c.ltdOverlays == 0 ? "bin/none.defs" : "ltd/ovl.defs\n OverlayTable ltd/ovl.tbl";
    ParseResult result = Parse(
        "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/main.defs\n OverlayTable bin/main.tbl\n}\n"
        "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n"
        "Arm9Ltd {\n Static ltd/main.sbin\n OverlayDefs " + ltdDefs + "\n}\n"
        "Arm7Ltd {\n Static ltd/sub.sbin\n OverlayDefs bin/none.defs\n}\n" + kProperty + kRomSpec);
    // The row number, from the distance to the start of the array. It depends on c being a
    // reference; a copy would have an unrelated address.
    const std::size_t at = &c - cases;
    EXPECT_EQ(result.ok, c.errors.empty()) << at;
    EXPECT_EQ(result.errors, c.errors) << at;
    if (!result.ok) continue;
    const ArmSection& arm9 = base_.arm[kArm9];
    // The count already includes the LTD overlays, but the table data does not. The stored data is
    // the two base entries, AA.. and BB.., followed by one 0 byte, 65 bytes in all, whatever the
    // file held after them.
    EXPECT_EQ(arm9.overlayCount, 2 + c.ltdOverlays) << at;
    // Only the base entries are kept; the list phase appends the LTD table's.
    EXPECT_EQ(std::string(arm9.overlayTableData.begin(), arm9.overlayTableData.end()), entries(2) + '\0') << at;
  }
}

TEST_F(RomSpecItems, LtdOverlaysNeedTheBaseOverlayTable) {
  dir_.Write("ltd/ovl.defs", OverlayDefs({"x.sbin"}));
  dir_.Write("ltd/ovl.tbl", OverlayTable(1));
  // The base sections name no overlay table, so there is no table the LTD entries could be added
  // to.
  ParseResult result = Parse(std::string(kArmSections) +
                             "Arm9Ltd {\n Static ltd/main.sbin\n OverlayDefs ltd/ovl.defs\n OverlayTable ltd/ovl.tbl\n}\n"
                             "Arm7Ltd {\n Static ltd/sub.sbin\n OverlayDefs bin/none.defs\n}\n" + kProperty + kRomSpec);
  EXPECT_FALSE(result.ok);
  // The message names Arm9 and not Arm9Ltd, since it is the base section that lacks the table.
  EXPECT_EQ(result.errors, "Error: 'OverlayTable' not specified in Arm9\n");
}

TEST_F(RomSpecItems, OverlayTableWithoutOverlaysIsDropped) {
  dir_.Write("bin/unused.tbl", "");
  // Must come before the parse. The two warnings looked for below are written only with tracing
  // on; other tests use bin/none.defs without seeing them.
  diag_.SetTrace(true);
  ParseResult result = Parse(std::string("Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/none.defs\n"
                                         " OverlayTable bin/unused.tbl\n}\n") +
                             "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n" + kLtdSections +
                             kProperty + kRomSpec);
  ASSERT_TRUE(result.ok);
  // Searches for the text instead of comparing all of it, because tracing can add further lines.
  EXPECT_NE(result.errors.find("Warning: No overlay descriptions in 'bin/none.defs' for Arm9\n"
                               "Warning: 'bin/unused.tbl' is ignored.\n"),
            std::string::npos);
  EXPECT_FALSE(base_.arm[kArm9].overlayTableFile.has_value());
  EXPECT_EQ(SegmentSlot(base_, KIND_OVERLAYTABLE, kArm9), nullptr);
  std::vector<std::string> items = Items(base_);
  EXPECT_EQ(items.size(), 5u);
  // The third item has id 3, so ids are not list positions once a table has been dropped. Code
  // that needs the position has to walk the list.
  EXPECT_EQ(items[2], "3 STATIC(Arm7) bin/sub.sbin align=512");
  EXPECT_EQ(base_.itemCount, 5);
}

// "d/d/.../d" with `count` components.
std::string DeepPath(int count) {
  // Starts with one component and adds the rest, so a count of 0 or 1 gives "d" alone.
  std::string path = "d";
  for (int k = 1; k < count; ++k) path += "/d";
  return path;
}

TEST_F(RomSpecItems, PathsOverTheComponentLimitFailTheItem) {
  struct Case {
    std::string arm9;     // inside Arm9
    std::string romspec;  // inside RomSpec
    std::string refused;  // the path the message names
  };
  // One component over the limit of 256 by itself.
  const std::string deep = DeepPath(257);
  // Exactly at the limit, so the Root statement passes and only the file path joined to it goes
  // over.
  const std::string deepRoot = "/" + DeepPath(256);
  // Four places where a path is put together: the header name made from the ARM9 static module, an
  // overlay name joined to the directory of its definitions, a ROM path under Root, and the ROM
  // path of a DLL. The refused path is shown as joined, which explains the double slash in the
  // third row.
  const Case cases[] = {
      {" Static " + deep + "\\m.sbin\n OverlayDefs bin/none.defs\n", " Segment All\n", deep + "/m_header.sbin"},
      {" Static bin/main.sbin\n OverlayDefs bin/ovl.defs\n OverlayTable bin/ovl.tbl\n", " Segment All\n",
       "bin/" + deep + "/o.sbin"},
      {" Static bin/main.sbin\n OverlayDefs bin/none.defs\n", " Segment All\n Root " + deepRoot + "\n File data\n",
       deepRoot + "//data/a.bin"},
      {" Static bin/main.sbin\n OverlayDefs bin/none.defs\n", " Segment All\n DllFile data/a.bin " + deep + " ARM9\n",
       deep},
  };
  dir_.Write("data/a.bin", "a");
  // The temporary string lives until the end of the whole statement, so the pointer is still valid
  // while OverlayDefs reads it.
  dir_.Write("bin/ovl.defs", OverlayDefs({(deep + "/o.sbin").c_str()}));
  dir_.Write("bin/ovl.tbl", OverlayTable(1));
  for (const Case& c : cases) {
    ParseResult result = ParseStatements("Arm9 {\n" + c.arm9 + "}\nArm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n" +
                               kLtdSections + kProperty + "RomSpec {\n" + c.romspec + "}\n");
    EXPECT_FALSE(result.ok) << c.refused;
    // The message's first line; a File statement adds its place after it.
    const std::string message = "Error: Too many components (more than 256) in path " + c.refused + "\n";
    // Compares only as many characters as the message has, which lets text follow it.
    EXPECT_EQ(result.errors.substr(0, message.size()), message);
    // A refused item must not remain half built in the list, where it would show as an item with
    // an empty host path.
    for (const RomItem* item = base_.first; item; item = item->next) EXPECT_FALSE(item->hostPath.empty());
    // The last item must still end the list. An empty list has no last item and passes as well.
    EXPECT_EQ(base_.last ? base_.last->next : nullptr, nullptr);
  }
}

TEST_F(RomSpecItems, OverlayNamesEndAtTheFirstEmptyName) {
  struct Case {
    std::string defs;
    int count;
  };
  // The names follow 16 bytes of other data and each ends with a 0 byte. In the second row the
  // first name is empty, so "a.sbin" is not reached; in the last row the empty name hides "b".
  const Case cases[] = {
      {std::string(16, 'x'), 0},
      {std::string(16, 'x') + '\0' + "a.sbin" + '\0', 0},
      {std::string(16, 'x') + "a.sbin" + '\0' + "b", 1},  // a last name without its 0 byte
      {std::string(16, 'x') + "a" + '\0' + '\0' + "b" + '\0', 1},
  };
  for (const Case& c : cases) {
    dir_.Write("bin/main.defs", c.defs);
    // The table is made to fit the expected count, so that its size is no reason for a refusal.
    dir_.Write("bin/main.tbl", OverlayTable(c.count));
    ParseResult result = ParseStatements("Arm9 {\n Static m\n OverlayDefs bin/main.defs\n OverlayTable bin/main.tbl\n}\n");
    // Only the count is checked and not the result, because a lone Arm9 section is not a complete
    // spec.
    EXPECT_EQ(base_.arm[kArm9].overlayCount, c.count) << result.errors;
  }
}

}  // namespace
