// cartinfo du, map, report and diff through the real programs, on titles
// that cartpak builds: the space they show against the list file's ranges,
// the map read back from its SVG, the differences between two builds, and
// crafted images for each of them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

  // A capacity below the image: nothing is free, the excess is named.
  std::string small = rom;
  small[hdr::romSize.offset] = 0;
  dir.Write("small.srl", small);
  CartpakResult over = Cartinfo(dir.path(), {"du", "small.srl"});
  EXPECT_EQ(over.status, 0) << over.err;
  EXPECT_NE(over.out.find("free                  0 bytes"), std::string::npos) << over.out;
  EXPECT_NE(over.out.find("over     " + std::string(14 - std::to_string(rom.size() - 0x20000).size(), ' ') +
                          std::to_string(rom.size() - 0x20000) + " bytes beyond the capacity\n"),
            std::string::npos)
      << over.out;

  for (const Args& bad : {Args{"du", "-d", "x", "title.srl"}, Args{"du", "-d", "-1", "title.srl"},
                          Args{"ls", "-d", "1", "title.srl"}})
    EXPECT_EQ(Cartinfo(dir.path(), bad).status, 2) << ::testing::PrintToString(bad);
}

// A rectangle of the map as the SVG gives it.
struct MapRect {
  std::uint64_t offset, bytes;
  double x, width;
  int y;
};

// The rectangles of one strip of the map (<g class="NAME">), by offset.
std::vector<MapRect> Strip(const std::string& svg, const std::string& name) {
  std::size_t from = svg.find("<g class=\"" + name + "\""), to = svg.find("</g>", from);
  std::string group = from == std::string::npos ? "" : svg.substr(from, to - from);
  std::regex rect(R"re(<rect x="([0-9.]+)" y="(\d+)" width="([0-9.]+)" [^>]*data-offset="(\d+)" data-bytes="(\d+)"><title>[^<]+</title></rect>)re");
  std::vector<MapRect> rects;
  for (std::sregex_iterator it(group.begin(), group.end(), rect), end; it != end; ++it)
    rects.push_back({std::stoull((*it)[4]), std::stoull((*it)[5]), std::stod((*it)[1]), std::stod((*it)[3]),
                     std::stoi((*it)[2])});
  return rects;
}

// The rectangles of a strip tile [0, end) in offset order, and within each
// row their x ranges follow each other without overlap from the left margin.
void ExpectTiles(const std::vector<MapRect>& rects, std::uint64_t end, const std::string& what) {
  ASSERT_FALSE(rects.empty()) << what;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i].offset, at) << what << " rectangle " << i;
    at = rects[i].offset + rects[i].bytes;
    bool sameRow = i > 0 && rects[i].y == rects[i - 1].y;
    double left = sameRow ? rects[i - 1].x + rects[i - 1].width : 16.0;
    EXPECT_NEAR(rects[i].x, left, 0.02) << what << " rectangle " << i;
  }
  EXPECT_EQ(at, end) << what;
}

TEST_F(SpaceEndToEnd, MapTilesTheCapacityAndTheImage) {
  for (bool nand : {false, true}) {
    Build(nand);
    CartpakResult run = Cartinfo(dir.path(), {"map", "title.srl", "-o", "map.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::string svg = dir.Read("map.svg");
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_NE(svg.find("<title>Map of SAMPLETITLE (SMPJ)</title>"), std::string::npos);
    ExpectTiles(Strip(svg, "capacity"), 0x20000ull << rom[hdr::romSize.offset], "capacity");
    ExpectTiles(Strip(svg, "image"), rom.size(), "image");
    EXPECT_NE(svg.find("<title>/data/levels/level1.dat: offset 0x0000F400, 6144 bytes (file)</title>"),
              std::string::npos);
    EXPECT_NE(svg.find(">used " + std::to_string(rom.size()) + " bytes ("), std::string::npos);
  }
  EXPECT_EQ(Cartinfo(dir.path(), {"map", "title.srl"}).status, 2);
}

// Names out of a crafted image are escaped in the markup; a damaged image
// writes no map.
TEST_F(SpaceEndToEnd, MapOfCraftedImages) {
  Build();
  std::string crafted = rom;
  std::size_t at = crafted.find("\x08icon.bin", Word(hdr::fntOffset));
  ASSERT_NE(at, std::string::npos);
  crafted.replace(at + 1, 8, "<&\"'>\x01" "bc");
  crafted.replace(hdr::titleName.offset, 6, "<b>&</");
  Put(crafted);
  CartpakResult run = Cartinfo(dir.path(), {"map", "title.srl", "-o", "map.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string svg = dir.Read("map.svg");
  EXPECT_EQ(svg.find("<&"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_NE(svg.find("<title>/&lt;&amp;&quot;&#39;&gt;\\x01bc: offset"), std::string::npos);
  EXPECT_NE(svg.find("<title>Map of &lt;b&gt;&amp;&lt;/TITLE (SMPJ)</title>"), std::string::npos);

  std::string outside = rom;
  PutLe32(outside, hdr::arm7RomOffset.offset, std::uint32_t(rom.size()));
  Put(outside);
  CartpakResult damaged = Cartinfo(dir.path(), {"map", "title.srl", "-o", "damaged.svg"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.err, "cartinfo: ROM image 'title.srl' is damaged: ARM7 static module out of range\n");
  EXPECT_FALSE(dir.Exists("damaged.svg"));
}

// Chromium from the distribution, found on PATH; empty when there is none.
std::string FindChromium() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t to = std::min(dirs.find(':', from), dirs.size());
    for (const char* name : {"chromium", "chromium-browser"}) {
      std::string candidate = dirs.substr(from, to - from) + "/" + name;
      if (!dirs.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    from = to + 1;
  }
  return "";
}

// The page as a headless browser rendered it (its DOM after loading), in a
// profile of its own that reaches nothing on the network.
std::string RenderedPage(const std::string& chromium, const std::string& page) {
  TempDir profile;
  Args args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.path()};
  if (geteuid() == 0) args.push_back("--no-sandbox");  // the sandbox refuses to run as root
  args.push_back("--dump-dom");
  args.push_back("file://" + page);
  CartpakResult run = RunProgram(chromium.c_str(), profile.path(), args, {{}, "", "chromium"});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The report in a real browser: the map and every table of a sound image,
// the failed checks of damaged ones, names of a crafted one as text.
TEST_F(SpaceEndToEnd, ReportShowsInABrowser) {
  const std::string chromium = FindChromium();
  if (chromium.empty()) GTEST_SKIP() << "no chromium on PATH (tools/ensure-deps.sh installs it as root)";
  Build();
  CartpakResult run = Cartinfo(dir.path(), {"report", "title.srl", "-o", "report.html"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string dom = RenderedPage(chromium, dir.Path("report.html"));
  for (const char* part : {"<section id=\"map\"><h2>Map</h2>", "<svg xmlns=\"http://www.w3.org/2000/svg\"",
                           "data-kind=\"file\" data-offset=\"62464\" data-bytes=\"6144\"", "<table id=\"check-table\">",
                           "<table id=\"space-table\">", "<table id=\"header-table\">", "<table id=\"file-table\">",
                           "<td>/data/levels/level1.dat</td>", "<td>overlay ARM7 0</td>", "checks passed.</p>",
                           "<td>titleName</td><td><code>SAMPLETITLE</code></td>"})
    EXPECT_NE(dom.find(part), std::string::npos) << part << "\n" << dom.substr(0, 2000);
  EXPECT_EQ(dom.find("FAILED"), std::string::npos);

  std::string damaged = rom;
  damaged[0xF400 + 0x10] ^= 1;  // inside /data/levels/level1.dat
  damaged[hdr::romVersion.offset] ^= 1;
  std::size_t at = damaged.find("\x08icon.bin", Word(hdr::fntOffset));
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at + 1, 8, "<i>b</i>");
  Put(damaged);
  CartpakResult failed = Cartinfo(dir.path(), {"report", "title.srl", "-o", "damaged.html"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("checks failed; the report shows them"), std::string::npos) << failed.err;
  dom = RenderedPage(chromium, dir.Path("damaged.html"));
  for (const char* part : {"checks FAILED.</p>", "<tr class=\"failed\"><td>FAILED</td><td>header CRC</td>",
                           "<tr class=\"failed\"><td>FAILED</td><td>header signature</td>",
                           "<td>FAILED</td><td>digest1 blocks of the MRD area</td>", "<td>/&lt;i&gt;b&lt;/i&gt;</td>"})
    EXPECT_NE(dom.find(part), std::string::npos) << part << "\n" << dom.substr(0, 3000);
  EXPECT_EQ(dom.find("<i>"), std::string::npos);

  // A tree that cannot be read: the checks and the header are still shown.
  std::string cut = rom;
  PutLe32(cut, hdr::fntSize.offset, std::uint32_t(rom.size()));
  Put(cut);
  CartpakResult broken = Cartinfo(dir.path(), {"report", "title.srl", "-o", "broken.html"});
  EXPECT_EQ(broken.status, 1);
  dom = RenderedPage(chromium, dir.Path("broken.html"));
  for (const char* part : {"<td>FAILED</td><td>file tree</td><td>file name table out of range</td>", "<p class=\"damaged\">The image is damaged: file name table out of range",
                           "<table id=\"header-table\">"})
    EXPECT_NE(dom.find(part), std::string::npos) << part << "\n" << dom.substr(0, 3000);
  EXPECT_EQ(dom.find("<svg"), std::string::npos);
}

// The ROM paths of a diff --json document with their change; the other
// areas (modules, tables) under their names.
std::map<std::string, std::string> Changes(const std::string& json) {
  std::map<std::string, std::string> changes;
  std::regex entry(R"re(\{"path":"([^"]*)","change":"([a-z]+)")re");
  for (std::sregex_iterator it(json.begin(), json.end(), entry), end; it != end; ++it) changes[(*it)[1]] = (*it)[2];
  return changes;
}

std::map<std::string, std::string> FileChanges(const std::string& json) {
  std::map<std::string, std::string> files;
  for (const auto& [path, change] : Changes(json))
    if (path[0] == '/') files[path] = change;
  return files;
}

// diff against the image itself, a -m of it, a rebuild with one more file and
// a rebuild with another header value.
TEST_F(SpaceEndToEnd, DiffNamesWhatChangedBetweenTwoImages) {
  Build();
  dir.Write("copy.srl", rom);
  CartpakResult same = Cartinfo(dir.path(), {"diff", "title.srl", "copy.srl"});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "");
  CartpakResult sameJson = Cartinfo(dir.path(), {"diff", "--json", "title.srl", "copy.srl"});
  EXPECT_EQ(sameJson.status, 0);
  EXPECT_EQ(sameJson.out, "{\"identical\":true,\"header\":[],\"files\":[],\"size\":{\"old\":" +
                              std::to_string(rom.size()) + ",\"new\":" + std::to_string(rom.size()) + "}}\n");

  dir.Write("new.dat", std::string(0x0A21, 'n'));
  ASSERT_EQ(RunCartpakBinary(dir.path(), {"-m", "copy.srl", "/data/levels/level2.dat", "new.dat"}).status, 0);
  CartpakResult modified = Cartinfo(dir.path(), {"diff", "--json", "title.srl", "copy.srl"});
  EXPECT_EQ(modified.status, 1) << modified.err;
  EXPECT_EQ(FileChanges(modified.out), (std::map<std::string, std::string>{{"/data/levels/level2.dat", "changed"}}))
      << modified.out;
  EXPECT_EQ(Changes(modified.out).count("digest1 table"), 1u) << modified.out;
  EXPECT_NE(modified.out.find("{\"field\":\"headerSignature\""), std::string::npos) << modified.out;

  fixture::Title more = fixture::GameCardTitle();
  more.files.insert(more.files.begin(), {"data/added.bin", 0x300});
  ASSERT_TRUE(fixture::WriteTitle(more, dir.path()));
  CartpakResult rebuilt = RunCartpakBinary(dir.path(), {"title.rsf", "more.srl"});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  CartpakResult added = Cartinfo(dir.path(), {"diff", "--json", "title.srl", "more.srl"});
  EXPECT_EQ(added.status, 1) << added.err;
  // Everything placed after the new file has moved, with its bytes unchanged.
  EXPECT_EQ(FileChanges(added.out),
            (std::map<std::string, std::string>{{"/data/added.bin", "added"}, {"/data/levels/level1.dat", "moved"},
                                                {"/data/levels/level2.dat", "moved"}, {"/data/sound/bgm.sdat", "moved"},
                                                {"/docs/readme.txt", "moved"}}))
      << added.out;
  EXPECT_NE(added.out.find("{\"path\":\"/data/added.bin\",\"change\":\"added\",\"old\":null,\"new\":{\"id\":5,"),
            std::string::npos)
      << added.out;
  CartpakResult addedText = Cartinfo(dir.path(), {"diff", "more.srl", "title.srl"});
  EXPECT_EQ(addedText.status, 1);
  EXPECT_NE(addedText.out.find("\nremoved  /data/added.bin: 0x0000"), std::string::npos) << addedText.out;
  EXPECT_NE(addedText.out.find("\nheader   fatSize: 0x00000050 (80) -> 0x00000048 (72)\n"), std::string::npos)
      << addedText.out;

  std::filesystem::remove(dir.Path("files/data/added.bin"));
  fixture::Title version = fixture::GameCardTitle();
  version.propertyLines = {"RomVersion 3"};
  ASSERT_TRUE(fixture::WriteTitle(version, dir.path()));
  ASSERT_EQ(RunCartpakBinary(dir.path(), {"title.rsf", "version.srl"}).status, 0);
  CartpakResult header = Cartinfo(dir.path(), {"diff", "--json", "title.srl", "version.srl"});
  EXPECT_EQ(header.status, 1);
  EXPECT_NE(header.out.find(R"j({"field":"romVersion","old":"0x00 (0)","new":"0x03 (3)"})j"), std::string::npos)
      << header.out;
  EXPECT_EQ(FileChanges(header.out), (std::map<std::string, std::string>{})) << header.out;
}

// Trouble is status 2, as for cmp: an image that cannot be read or is damaged.
TEST_F(SpaceEndToEnd, DiffOfCraftedImagesIsTrouble) {
  Build();
  std::string outside = rom;
  PutLe32(outside, hdr::fntSize.offset, std::uint32_t(rom.size()));
  dir.Write("outside.srl", outside);
  dir.Write("short.srl", rom.substr(0, 0x200));
  struct Case {
    Args args;
    std::string err;
  } cases[] = {
      {{"diff", "title.srl", "outside.srl"}, "cartinfo: ROM image 'outside.srl' is damaged: file name table out of range\n"},
      {{"diff", "short.srl", "title.srl"}, "cartinfo: ROM image 'short.srl' is damaged: header out of range\n"},
      {{"diff", "title.srl", "missing.srl"}, "cartinfo: missing.srl: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    CartpakResult run = Cartinfo(dir.path(), c.args);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(Cartinfo(dir.path(), {"diff", "title.srl"}).status, 2);
}

}  // namespace
