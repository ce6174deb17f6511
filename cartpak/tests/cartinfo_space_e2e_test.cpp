// cartinfo du, map, report and diff through the real programs, on titles
// that cartpak builds: the space they show against the list file's ranges,
// the map read back from its SVG, the differences between two builds, and
// crafted images for each of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "header/rom_header.h"
#include "run_cartinfo.h"
#include "title_builder.h"

namespace {

using Args = std::vector<std::string>;

// An area of a du --json document that has no children: kind, path, bytes.
struct Leaf {
  std::string kind;
  std::uint64_t bytes;
};

std::map<std::string, Leaf> Leaves(const std::string& json) {
  std::map<std::string, Leaf> leaves;
  std::regex leaf(R"re(\{"kind":"([a-z]+)","path":"([^"]*)","bytes":(\d+),"percent":[0-9.]+\})re");
  for (std::sregex_iterator it(json.begin(), json.end(), leaf), end; it != end; ++it)
    leaves[(*it)[2]] = {(*it)[1], std::stoull((*it)[3])};
  return leaves;
}

// Bytes of an area of a du --json document, leaf or not.
std::uint64_t AreaBytes(const std::string& json, const std::string& path) {
  std::smatch found;
  std::regex area("\"path\":\"" + path + "\",\"bytes\":(\\d+)");
  return std::regex_search(json, found, area) ? std::stoull(found[1]) : ~0ull;
}

std::uint64_t JsonNumber(const std::string& json, const std::string& key) {
  std::smatch found;
  return std::regex_search(json, found, std::regex("\"" + key + "\":(\\d+)")) ? std::stoull(found[1]) : ~0ull;
}

class SpaceEndToEnd : public CartinfoTitleTest {};

// Header slots of the list file's items and the du areas they become.
const std::map<unsigned long, std::string> kSlotAreas = {
    {0x08, "ARM9 static module"}, {0x0C, "ARM7 static module"},    {0x10, "file name table"},
    {0x12, "file allocation table"}, {0x14, "ARM9 overlay table"}, {0x16, "ARM7 overlay table"},
    {0x1A, "banner"}};

TEST_F(SpaceEndToEnd, DuAddsUpToTheImageAndAgreesWithTheListFile) {
  for (bool nand : {false, true}) {
    Build(nand);
    CartpakResult top = Cartinfo(dir.path(), {"du", "--json", "-d", "0", "title.srl"});
    ASSERT_EQ(top.status, 0) << top.err;
    std::map<std::string, Leaf> first = Leaves(top.out);
    std::uint64_t used = 0;
    for (const auto& [path, leaf] : first) used += leaf.kind == "free" ? 0 : leaf.bytes;
    EXPECT_EQ(used, rom.size()) << top.out;
    EXPECT_EQ(JsonNumber(top.out, "used"), rom.size());
    EXPECT_EQ(JsonNumber(top.out, "capacity"), 0x20000ull << rom[hdr::romSize.offset]);
    EXPECT_EQ(first["free"].bytes, JsonNumber(top.out, "capacity") - rom.size());
    EXPECT_EQ(first.count("limited header"), nand ? 0u : 1u);

    CartpakResult all = Cartinfo(dir.path(), {"du", "--json", "--max-depth=9", "title.srl"});
    ASSERT_EQ(all.status, 0) << all.err;
    std::map<std::string, Leaf> leaves = Leaves(all.out);
    std::map<std::string, std::uint64_t> directories;
    std::uint64_t overlays = 0, listed = 0;
    for (const Placed& p : ListFile(dir.Path("title.zlf"))) {
      if (p.rom != "*") {
        EXPECT_EQ(leaves[p.rom].bytes, p.end - p.start) << p.rom;
        EXPECT_EQ(leaves[p.rom].kind, "file") << p.rom;
        for (std::size_t at = p.rom.find('/', 1); at != std::string::npos; at = p.rom.find('/', at + 1))
          directories[p.rom.substr(0, at)] += p.end - p.start;
        listed += p.end - p.start;
      } else if (p.id != 0xFFFF) {
        overlays += p.end - p.start;
      } else if (kSlotAreas.count(p.slot)) {
        EXPECT_EQ(leaves[kSlotAreas.at(p.slot)].bytes, p.end - p.start) << kSlotAreas.at(p.slot);
      }
    }
    for (const auto& [path, bytes] : directories) EXPECT_EQ(AreaBytes(all.out, path), bytes) << path;
    EXPECT_EQ(AreaBytes(all.out, "/"), listed);
    EXPECT_EQ(AreaBytes(all.out, "ARM9 overlays") + AreaBytes(all.out, "ARM7 overlays"), overlays);

    CartpakResult text = Cartinfo(dir.path(), {"du", "title.srl"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("used     " + std::string(14 - std::to_string(rom.size()).size(), ' ') +
                            std::to_string(rom.size()) + " bytes"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  directory    /data\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("/data/levels"), std::string::npos) << text.out;  // below depth 1
  }
}

// Crafted images: a range of the header outside the file is named; two files
// claiming the same bytes still count each byte once.
TEST_F(SpaceEndToEnd, DuOfCraftedImages) {
  Build();
  std::string outside = rom;
  PutLe32(outside, hdr::bannerOffset.offset, std::uint32_t(rom.size()) - 0x100);
  dir.Write("outside.srl", outside);
  CartpakResult run = Cartinfo(dir.path(), {"du", "outside.srl"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cartinfo: ROM image 'outside.srl' is damaged: banner out of range\n");
  EXPECT_EQ(run.out, "");

  // /icon.bin (file id 4) made to cover the whole of the ROM file system.
  std::string overlapping = rom;
  std::uint32_t fat = Word(hdr::fatOffset);
  PutLe32(overlapping, fat + 4 * 8, Word(hdr::fntOffset));
  PutLe32(overlapping, fat + 4 * 8 + 4, std::uint32_t(rom.size()));
  dir.Write("overlapping.srl", overlapping);
  CartpakResult top = Cartinfo(dir.path(), {"du", "--json", "-d", "0", "overlapping.srl"});
  ASSERT_EQ(top.status, 0) << top.err;
  std::uint64_t used = 0;
  for (const auto& [path, leaf] : Leaves(top.out)) used += leaf.kind == "free" ? 0 : leaf.bytes;
  EXPECT_EQ(used, rom.size()) << top.out;

  for (const Args& bad : {Args{"du", "-d", "x", "title.srl"}, Args{"du", "-d", "-1", "title.srl"},
                          Args{"ls", "-d", "1", "title.srl"}})
    EXPECT_EQ(Cartinfo(dir.path(), bad).status, 2) << ::testing::PrintToString(bad);
}

}  // namespace
