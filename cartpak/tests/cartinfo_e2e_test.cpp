// cartinfo through the real programs: the sample title's card and NAND
// variants are built by cartpak, then listed, extracted, decoded and verified
// by cartinfo, before and after damage done to them byte by byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "format/rom_tables.h"
#include "header/rom_header.h"
#include "run_cartinfo.h"
#include "title_builder.h"

namespace {

using Args = std::vector<std::string>;

// The objects {"path":...,"id":N,"offset":N,"size":N} of an ls --json document.
std::map<std::string, Placed> JsonFiles(const std::string& json) {
  std::map<std::string, Placed> files;
  std::regex file(R"re(\{"path":"([^"]*)","id":(\d+),"offset":(\d+),"size":(\d+)\})re");
  std::string section = json.substr(0, json.find("\"directories\""));
  for (std::sregex_iterator it(section.begin(), section.end(), file), end; it != end; ++it) {
    unsigned long start = std::stoul((*it)[3]);
    files[(*it)[1]] = {start, start + std::stoul((*it)[4]), std::stoul((*it)[2]), 0, (*it)[1]};
  }
  return files;
}

// The names of the failed checks of a verify --json document.
std::set<std::string> FailedChecks(const std::string& json) {
  std::set<std::string> failed;
  std::regex check(R"re(\{"check":"([^"]*)","ok":false,"detail":"([^"]*)")re");
  for (std::sregex_iterator it(json.begin(), json.end(), check), end; it != end; ++it) failed.insert((*it)[1]);
  return failed;
}

class CartinfoEndToEnd : public CartinfoTitleTest {
 protected:
  // The image with the name table's entry `name` overwritten by `crafted`,
  // extracted whole into `out`/tree.
  CartpakResult ExtractWithCraftedName(const std::string& name, const std::string& crafted, TempDir& out) {
    std::string image = rom;
    std::size_t at = image.find(name, Word(hdr::fntOffset));
    EXPECT_NE(at, std::string::npos) << name;
    if (at != std::string::npos) image.replace(at, crafted.size(), crafted);
    Put(image);
    return Cartinfo(dir.path(), {"extract", "title.srl", "--all", out.Path("tree")});
  }
};

TEST_F(CartinfoEndToEnd, LsAgreesWithTheListFile) {
  for (bool nand : {false, true}) {
    Build(nand);
    CartpakResult run = Cartinfo(dir.path(), {"ls", "--json", "title.srl"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<std::string, Placed> files = JsonFiles(run.out);
    std::size_t named = 0;
    for (const Placed& p : ListFile(dir.Path("title.zlf"))) {
      if (p.rom == "*") {
        if (p.id == 0xFFFF) continue;
        // An overlay: listed by its file id with its range.
        std::string overlay = "\"id\":" + std::to_string(p.id) + ",\"offset\":" + std::to_string(p.start) +
                              ",\"size\":" + std::to_string(p.end - p.start);
        EXPECT_NE(run.out.find(overlay), std::string::npos) << overlay;
        continue;
      }
      ++named;
      ASSERT_TRUE(files.count(p.rom)) << p.rom << "\n" << run.out;
      EXPECT_EQ(files[p.rom].id, p.id) << p.rom;
      EXPECT_EQ(files[p.rom].start, p.start) << p.rom;
      EXPECT_EQ(files[p.rom].end, p.end) << p.rom;
    }
    EXPECT_EQ(files.size(), named);
    EXPECT_NE(run.out.find(R"({"path":"/data/levels","id":61442})"), std::string::npos) << run.out;

    CartpakResult text = Cartinfo(dir.path(), {"ls", "-l", "title.srl"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("/data/sound/bgm.sdat\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("overlay ARM7 0\n"), std::string::npos) << text.out;
  }
}

TEST_F(CartinfoEndToEnd, ExtractGivesBackEveryHostFile) {
  Build();
  CartpakResult all = Cartinfo(dir.path(), {"extract", "title.srl", "--all", "out/tree"});
  ASSERT_EQ(all.status, 0) << all.err;
  std::size_t compared = 0;
  for (const fixture::RomFile& file : fixture::GameCardTitle().files) {
    EXPECT_EQ(dir.Read("out/tree/" + file.path), dir.Read(std::string("files/") + file.path)) << file.path;
    ++compared;
  }
  std::size_t written = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path("out/tree")))
    written += entry.is_regular_file();
  EXPECT_EQ(written, compared);  // and no temporary file left behind

  // One file: by path in any of the forms a user writes, or by file id.
  const std::string level = dir.Read("files/data/levels/level2.dat");
  for (const char* what : {"/data/levels/level2.dat", "rom:/DATA/levels/Level2.dat", "data\\levels\\level2.dat", "#6"}) {
    CartpakResult out = Cartinfo(dir.path(), {"extract", "title.srl", what});
    EXPECT_EQ(out.status, 0) << what << out.err;
    EXPECT_EQ(out.out, level) << what;
  }
  CartpakResult toFile = Cartinfo(dir.path(), {"extract", "-o", "one.dat", "title.srl", "/docs/readme.txt"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(dir.Read("one.dat"), dir.Read("files/docs/readme.txt"));

  CartpakResult missing = Cartinfo(dir.path(), {"extract", "title.srl", "/data/levels", "-o", "none.dat"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cartinfo: title.srl: no file '/data/levels' in the image\n");
  EXPECT_FALSE(dir.Exists("none.dat"));
}

TEST_F(CartinfoEndToEnd, VerifyPassesAfterBuildAndAfterModify) {
  for (bool nand : {false, true}) {
    Build(nand);
    CartpakResult run = Cartinfo(dir.path(), {"verify", "title.srl"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("FAILED"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("ok      encrypted module 1"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("encrypted module 2") != std::string::npos, nand) << run.out;

    dir.Write("new.dat", std::string(0x0A21, 'n'));
    ASSERT_EQ(RunCartpakBinary(dir.path(), {"-m", "title.srl", "/data/levels/level2.dat", "new.dat"}).status, 0);
    CartpakResult after = Cartinfo(dir.path(), {"verify", "--json", "title.srl"});
    EXPECT_EQ(after.status, 0) << after.out << after.err;
    EXPECT_EQ(after.out.rfind("{\"ok\":true,", 0), 0u) << after.out;
  }
}

TEST_F(CartinfoEndToEnd, VerifyNamesWhatAFlippedByteBroke) {
  Build();
  const std::uint32_t level1 = 0xF400;  // /data/levels/level1.dat, as the list file places it
  const std::uint32_t mrd = Word(hdr::mrdDigestAreaOffset), zeb = Word(hdr::zebDigestAreaOffset);
  const std::uint32_t block = Word(hdr::digest1BlockSize);
  const std::uint32_t fileBlock = (level1 + 0x10 - mrd) / block;
  const std::uint32_t mrdBlocks = Word(hdr::mrdDigestAreaSize) / block;
  const std::uint32_t encrypted = Word(hdr::encArea1Offset) + 0x20;
  const std::uint32_t encryptedBlock = mrdBlocks + (encrypted - zeb) / block;
  struct Flip {
    const char* what;
    std::uint32_t offset;
    std::set<std::string> failed;
  } flips[] = {
      {"a file", level1 + 0x10,
       {"digest1 blocks of the MRD area", "digest1 block " + std::to_string(fileBlock)}},
      {"the digest1 table", Word(hdr::digest1TableOffset) + 5 * 20 + 3,
       {"digest1 blocks of the MRD area", "digest1 block 5", "digest2 groups", "digest2 entry 0"}},
      // The table's own digest in the header is checked too, not only its groups.
      {"the digest2 table", Word(hdr::digest2TableOffset) + 3, {"digest2 groups", "digest2 entry 0", "digest2TableDigest"}},
      {"the signature", hdr::headerSignature.offset + 40, {"header signature"}},
      {"an encrypted module", encrypted,
       {"digest1 blocks of the Zeb area", "digest1 block " + std::to_string(encryptedBlock), "arm9iStaticDigest",
        "encrypted module 1"}},
      {"the header", hdr::romVersion.offset, {"header CRC", "header signature"}},
  };
  for (const Flip& flip : flips) {
    std::string damaged = rom;
    damaged[flip.offset] ^= 0x01;
    Put(damaged);
    CartpakResult run = Cartinfo(dir.path(), {"verify", "--json", "title.srl"});
    EXPECT_EQ(run.status, 1) << flip.what;
    EXPECT_EQ(FailedChecks(run.out), flip.failed) << flip.what << "\n" << run.out;
    EXPECT_EQ(run.out.rfind("{\"ok\":false,", 0), 0u) << flip.what;
  }
  std::string damaged = rom;
  damaged[level1 + 0x10] ^= 0x01;
  Put(damaged);
  CartpakResult text = Cartinfo(dir.path(), {"verify", "title.srl"});
  EXPECT_NE(text.out.find("FAILED  digest1 block " + std::to_string(fileBlock) + " (MRD area at 0x0000F400, in /data/levels/level1.dat)"),
            std::string::npos)
      << text.out;
  // The blocks are shared among worker threads; with damage spread over both
  // areas the report is the same for any count.
  // (more than the 50 blocks an area names).
  for (std::uint32_t at = mrd; at < rom.size(); at += 0x301) damaged[at] ^= 0x01;
  Put(damaged);
  CartpakResult spread = Cartinfo(dir.path(), {"verify", "title.srl"}, {"CARTPAK_THREADS=1"});
  EXPECT_NE(spread.out.find("FAILED  digest1 blocks (13 more blocks of the MRD area differ)"), std::string::npos)
      << spread.out;
  for (const char* threads : {"CARTPAK_THREADS=2", "CARTPAK_THREADS=3", "CARTPAK_THREADS=8"})
    EXPECT_EQ(Cartinfo(dir.path(), {"verify", "title.srl"}, {threads}).out, spread.out) << threads;
}

// The bundled sample title, whose spec file also rates the title.
// A title that signs its header with its own key through a certificate of an
// authority made for the test: the certificate is checked with the authority
// key, the signature with the title key given on the command line.
TEST_F(CartinfoEndToEnd, VerifyChecksATitleCertificateAndTheTitleKey) {
  ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
  const std::string keys = "cd " + dir.path() +
                           " && for k in ca title; do openssl genrsa -out $k.pem 1024 2>/dev/null &&"
                           " openssl rsa -in $k.pem -outform DER -traditional -out $k.der 2>/dev/null || exit 1; done"
                           " && openssl rsa -in ca.pem -pubout -outform DER -out ca_pub.der 2>/dev/null";
  ASSERT_EQ(std::system(keys.c_str()), 0);
  std::string cert(0x100, '\x60');
  cert.replace(0, 4, "CERT");
  cert.replace(0xC, 4, "SMPJ");
  Digest digest = Sha1(cert.data(), cert.size());
  RsaBlock block = Type1Block(digest);
  // The raw private-key operation of openssl (decrypt without padding) signs the block.
  dir.Write("block.bin", std::string(block.begin(), block.end()));
  const std::string sign = "cd " + dir.path() +
                           " && openssl pkeyutl -decrypt -inkey ca.pem -pkeyopt rsa_padding_mode:none -in block.bin"
                           " -out signature.bin 2>/dev/null";
  ASSERT_EQ(std::system(sign.c_str()), 0);
  dir.Write("cert.bin", cert + dir.Read("signature.bin"));
  const std::vector<std::string> authority = {"CARTPAK_CA_KEY=" + dir.Path("ca_pub.der")};
  std::vector<std::string> build = authority;
  build.push_back("CERTIFICATE=" + dir.Path("cert.bin"));
  build.push_back("CERT_PRIV_KEY=" + dir.Path("title.der"));
  CartpakResult built = RunCartpakBinary(dir.path(), {"title.rsf"}, {build, "", "cartpak"});
  ASSERT_EQ(built.status, 0) << built.err;

  CartpakResult unkeyed = Cartinfo(dir.path(), {"verify", "title.srl"}, authority);
  EXPECT_EQ(unkeyed.status, 0) << unkeyed.out << unkeyed.err;
  EXPECT_NE(unkeyed.out.find("ok      title certificate"), std::string::npos) << unkeyed.out;
  EXPECT_NE(unkeyed.out.find("skipped header signature"), std::string::npos) << unkeyed.out;
  CartpakResult keyed = Cartinfo(dir.path(), {"verify", "--title-key", "title.der", "title.srl"}, authority);
  EXPECT_EQ(keyed.status, 0) << keyed.out << keyed.err;
  EXPECT_NE(keyed.out.find("ok      header signature (title key 'title.der')"), std::string::npos) << keyed.out;
  CartpakResult wrong = Cartinfo(dir.path(), {"verify", "--title-key", "ca.der", "--json", "title.srl"}, authority);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(FailedChecks(wrong.out), std::set<std::string>{"header signature"}) << wrong.out;
  CartpakResult otherAuthority = Cartinfo(dir.path(), {"verify", "--json", "title.srl"});
  EXPECT_EQ(FailedChecks(otherAuthority.out), std::set<std::string>{"title certificate"}) << otherAuthority.out;
}

TEST_F(CartinfoEndToEnd, HeaderJsonHoldsTheSpecFileValues) {
  std::filesystem::copy(SAMPLE_TITLE_DIR, dir.path(), std::filesystem::copy_options::recursive);
  CartpakResult build = RunCartpakBinary(dir.path(), {"sample.rsf", "title.srl"});
  ASSERT_EQ(build.status, 0) << build.err;
  rom = dir.Read("title.srl");
  CartpakResult run = Cartinfo(dir.path(), {"header", "--json", "title.srl"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* field : {R"("titleName":"SAMPLETITLE")", R"("gameCode":"SMPJ")", R"("makerCode":"01")",
                            R"("platformCode":3)", R"("romSize":7)", R"("cardRegion":1)", R"("ratings":[140,0,)",
                            R"("titleIdLo":"JPMS")", R"("headerSize":16384)", R"("digest1BlockSize":1024)",
                            R"("digest2CoveredDigest1Num":32)", R"("bannerSize":9152)"})
    EXPECT_NE(run.out.find(field), std::string::npos) << field << "\n" << run.out;
  std::string crc = "\"crc\":{\"header\":{\"stored\":" + std::to_string(Word(hdr::headerCrc) & 0xFFFF) +
                    ",\"computed\":" + std::to_string(Word(hdr::headerCrc) & 0xFFFF) + ",\"ok\":true}";
  EXPECT_NE(run.out.find(crc), std::string::npos) << run.out;

  CartpakResult text = Cartinfo(dir.path(), {"header", "title.srl"});
  ASSERT_EQ(text.status, 0) << text.err;
  for (const char* line : {"romSize                    7 (128M: 16777216 bytes)\n",
                           "cardRegion                 0x00000001 (Japan)\n",
                           "titleFlags                 0x81 (CodecMode ZEB, extended title)\n"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << text.out;
}

// Damaged and crafted images: every subcommand stops with the part named.
TEST_F(CartinfoEndToEnd, DamagedImagesAreRefusedWithTheirMessages) {
  Build();
  const std::uint32_t fnt = Word(hdr::fntOffset), lastId = Word(hdr::fatSize) / 8 - 1;
  auto patched = [&](std::uint32_t at, std::uint32_t value) {
    std::string image = rom;
    PutLe32(image, at, value);
    return image;
  };
  // The sub-directory record of /data points back at the root.
  std::string cycle = rom;
  std::size_t data = cycle.find("\x84" "data", fnt);
  ASSERT_NE(data, std::string::npos);
  cycle[data + 5] = '\x00', cycle[data + 6] = '\xF0';
  const std::string prefix = "cartinfo: ROM image 'title.srl' is damaged: ";
  struct Case {
    const char* what;
    std::string image;
    Args commands;
    std::string err;
  } cases[] = {
      {"truncated to a part of the header", rom.substr(0, 0x100), {"header", "ls", "verify"}, prefix + "header out of range\n"},
      {"name table beyond the end", patched(hdr::fntOffset.offset, std::uint32_t(rom.size())), {"ls"},
       prefix + "file name table out of range\n"},
      {"a directory cycle", cycle, {"ls"},
       prefix + "file name table (directory 0xf000 listed twice) out of range\n"},
      {"a file past the end", patched(Word(hdr::fatOffset) + 4 * 8 + 4, std::uint32_t(rom.size()) + 1), {"ls"},
       prefix + "file allocation entry of /icon.bin out of range\n"},
      {"a huge allocation table", patched(hdr::fatSize.offset, 0xFFFFFFF8), {"ls"},
       prefix + "file allocation table out of range\n"},
      {"a file id equal to the allocation table's entry count", patched(hdr::fatSize.offset, lastId * 8), {"ls"},
       prefix + "file id " + std::to_string(lastId) + " of "},
      {"an overlay's file id equal to the entry count",
       patched(Word(hdr::arm9OverlayOffset) + kOverlayFileIdOffset, lastId + 1), {"ls"},
       prefix + "file id " + std::to_string(lastId + 1) + " of ARM9 overlay table out of range\n"},
  };
  for (const Case& c : cases) {
    Put(c.image);
    for (const std::string& command : c.commands) {
      CartpakResult run = Cartinfo(dir.path(), {command, "title.srl"});
      EXPECT_EQ(run.status, 1) << c.what << " " << command;
      EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << c.what << " " << command;
    }
  }
  // Truncated behind the header: verify reports, ls still works on the tables.
  Put(rom.substr(0, Word(hdr::zebDigestAreaOffset) + 0x100));
  CartpakResult cut = Cartinfo(dir.path(), {"verify", "title.srl"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("FAILED  digest tables (digest area out of range)"), std::string::npos) << cut.out;
}

TEST_F(CartinfoEndToEnd, ExtractRefusesNamesThatLeaveTheDirectory) {
  Build();
  struct Case {
    std::string name, crafted, refused;
  } cases[] = {
      {"\x08icon.bin", std::string("\x08../x.bin", 9), "'/../x.bin': the name '../x.bin'"},
      {"\x08icon.bin", std::string("\x08icon\0bin", 9), "'/icon\\x00bin': the name 'icon\\x00bin'"},
      {"\x84" "docs", "\x84" "d/..", "'/d/..': the name 'd/..'"},
  };
  for (const Case& c : cases) {
    TempDir out;
    CartpakResult run = ExtractWithCraftedName(c.name, c.crafted, out);
    EXPECT_EQ(run.status, 1) << c.refused;
    EXPECT_EQ(run.err, "cartinfo: title.srl: refusing " + c.refused + " would leave '" + out.Path("tree") + "'\n");
    EXPECT_FALSE(std::filesystem::exists(out.Path("x.bin")));
    EXPECT_FALSE(std::filesystem::exists(out.Path("tree/x.bin")));
    EXPECT_EQ(dir.Read("files/data/sound/bgm.sdat"), out.Read("tree/data/sound/bgm.sdat"));  // the rest is written
  }
}

// Names that are exactly "." or "..", and a directory whose refused name its
// subdirectories and files inherit: one message each, nothing written for them.
TEST_F(CartinfoEndToEnd, ExtractRefusesDotNamesAndWhatLiesBelowARefusedDirectory) {
  fixture::Title title = fixture::GameCardTitle();
  title.files.push_back({"ab", 0x10});
  title.files.push_back({"q", 0x10});
  Build(title);
  struct Case {
    std::string name, crafted, refused;
  } cases[] = {
      {"\x02" "ab", "\x02" "..", "'/..': the name '..'"},
      {"\x01" "q", "\x01" ".", "'/.': the name '.'"},
      {"\x84" "data", "\x84" "../d", "'/../d': the name '../d'"},
  };
  for (const Case& c : cases) {
    TempDir out;
    CartpakResult run = ExtractWithCraftedName(c.name, c.crafted, out);
    EXPECT_EQ(run.status, 1) << c.refused;
    EXPECT_EQ(run.err, "cartinfo: title.srl: refusing " + c.refused + " would leave '" + out.Path("tree") + "'\n");
    EXPECT_FALSE(std::filesystem::exists(out.Path("d"))) << c.refused;
    EXPECT_EQ(dir.Read("files/docs/readme.txt"), out.Read("tree/docs/readme.txt"));
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.path())) files += entry.is_regular_file();
    EXPECT_EQ(files, c.name[1] == 'd' ? 4u : 6u) << c.refused << ": of the seven files, the refused directory's three are not written";
  }
}

// What already stands in the target directory is never followed or written
// through: links to a directory and to a file outside, a pipe, a file where a
// directory goes; and a second file of one name does not replace the first.
TEST_F(CartinfoEndToEnd, ExtractWritesNothingThroughWhatStandsInTheDirectory) {
  Build();
  std::string image = rom;
  std::size_t second = image.find("\x0Alevel2.dat", Word(hdr::fntOffset));
  ASSERT_NE(second, std::string::npos);
  image.replace(second, 11, "\x0Alevel1.dat");
  Put(image);
  TempDir out;
  out.MakeDir("tree/docs");
  out.MakeDir("outside");
  out.Write("victim", "victim");
  ASSERT_EQ(symlink("../outside", out.Path("tree/data").c_str()), 0);
  ASSERT_EQ(symlink("../victim", out.Path("tree/icon.bin").c_str()), 0);
  ASSERT_EQ(mkfifo(out.Path("tree/docs/readme.txt").c_str(), 0600), 0);
  CartpakResult run = Cartinfo(dir.path(), {"extract", "title.srl", "--all", out.Path("tree")});
  EXPECT_EQ(run.status, 1);
  const std::string tree = out.Path("tree");
  EXPECT_EQ(run.err, "cartinfo: title.srl: refusing '/icon.bin': '" + tree + "/icon.bin' exists as a symbolic link\n"
                     "cartinfo: title.srl: refusing '/data': '" + tree + "/data' exists as a symbolic link\n"
                     "cartinfo: title.srl: refusing '/docs/readme.txt': '" + tree + "/docs/readme.txt' exists and is not a regular file\n");
  EXPECT_TRUE(std::filesystem::is_empty(out.Path("outside")));
  EXPECT_EQ(out.Read("victim"), "victim");

  // Without the obstacles: the second level1.dat is refused, the first kept.
  TempDir clean;
  run = Cartinfo(dir.path(), {"extract", "title.srl", "--all", clean.Path("tree")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cartinfo: title.srl: refusing '/data/levels/level1.dat': a second file of that name\n");
  EXPECT_EQ(clean.Read("tree/data/levels/level1.dat"), dir.Read("files/data/levels/level1.dat"));
  EXPECT_FALSE(clean.Exists("tree/data/levels/level2.dat"));

  // A file where a directory goes.
  TempDir file;
  file.Write("tree/data", "a file");
  run = Cartinfo(dir.path(), {"extract", "title.srl", "--all", file.Path("tree")});
  EXPECT_EQ(run.err, "cartinfo: title.srl: refusing '/data': '" + file.Path("tree") + "/data' exists and is not a directory\n");
  EXPECT_EQ(file.Read("tree/data"), "a file");
}

// With --json a failure before the document still gives one, with the error,
// beside the message on standard error.
TEST_F(CartinfoEndToEnd, JsonFailuresGiveAnErrorDocument) {
  Build();
  Put(rom.substr(0, 0x100));
  struct Case {
    const char* image;
    std::string error;
  } cases[] = {
      {"missing.srl", "missing.srl: No such file or directory"},
      {"title.srl", "ROM image 'title.srl' is damaged: header out of range"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"header", "ls", "du", "verify"}) {
      CartpakResult run = Cartinfo(dir.path(), {command, "--json", c.image});
      if (std::string(command) == "header" && c.error.find("damaged") != std::string::npos) continue;
      EXPECT_EQ(run.status, 1) << command << " " << c.image;
      EXPECT_EQ(run.out, "{\"error\":\"" + c.error + "\"}\n") << command << " " << c.image << "\n" << run.err;
      EXPECT_NE(run.err.find(c.error), std::string::npos) << command << " " << c.image;
    }
    // diff's trouble status shares its number with bad usage, yet it is no
    // usage error: it gets its document too, while a wrong operand count does not.
    CartpakResult diff = Cartinfo(dir.path(), {"diff", "--json", c.image, c.image});
    EXPECT_EQ(diff.status, 2) << c.image;
    EXPECT_EQ(diff.out, "{\"error\":\"" + c.error + "\"}\n") << c.image << "\n" << diff.err;
  }
  CartpakResult usage = Cartinfo(dir.path(), {"diff", "--json", "title.srl"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
}

TEST_F(CartinfoEndToEnd, CommandLineFollowsTheUsualConventions) {
  CartpakResult help = Cartinfo(dir.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: cartinfo COMMAND", 0), 0u);
  EXPECT_EQ(Cartinfo(dir.path(), {"verify", "--help"}).status, 0);
  CartpakResult version = Cartinfo(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("cartinfo"), std::string::npos);
  for (const Args& bad : {Args{}, Args{"bogus", "x.srl"}, Args{"ls"}, Args{"ls", "a", "b"}, Args{"header", "-l", "x.srl"},
                          Args{"ls", "--bogus", "x.srl"}, Args{"extract", "x.srl"}, Args{"extract", "x.srl", "a", "--all", "d"}}) {
    CartpakResult run = Cartinfo(dir.path(), bad);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(bad);
    EXPECT_NE(run.err.find("Try 'cartinfo --help'"), std::string::npos) << run.err;
  }
  CartpakResult missing = Cartinfo(dir.path(), {"ls", "missing.srl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "cartinfo: missing.srl: No such file or directory\n");
}

}  // namespace

namespace {

// A failure of the host (DIR a regular file) would be the same for every file
// after it: extract --all names it once and stops.
TEST_F(CartinfoEndToEnd, ExtractAllStopsAtTheFirstHostFailure) {
  Build();
  dir.Write("plain", "a file");
  CartpakResult run = Cartinfo(dir.path(), {"extract", "title.srl", "--all", "plain"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "cartinfo: plain: Not a directory\n");
  EXPECT_EQ(dir.Read("plain"), "a file");
}

// bash completion of "cartinfo extract title.srl /d" offers the image's own
// ROM paths, read through the program.
TEST_F(CartinfoEndToEnd, CompletionOffersTheRomPathsOfTheImage) {
  Build();
  const std::string binaries = std::filesystem::path(CARTINFO_BINARY).parent_path().string();
  const std::string script = "complete() { :; }; compopt() { :; }; PATH='" + binaries + "':$PATH; source '" +
                             PROJECT_SOURCE_DIR + "/completions/cartinfo'; COMP_WORDS=(cartinfo extract title.srl " +
                             "/docs/r); COMP_CWORD=3; _cartinfo cartinfo; printf '%s\\n' \"${COMPREPLY[@]}\"";
  CartpakResult run = RunProgram("/bin/bash", dir.path(), {"-c", script});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "/docs/readme.txt\n");
}

}  // namespace

namespace {

// A report that cannot be written (standard output on a full disk) fails
// with the system's reason instead of passing for a printed one.
TEST_F(CartinfoEndToEnd, AReportThatCannotBeWrittenNamesTheReason) {
  Build();
  std::string other = dir.Read("title.srl");
  other[0] ^= 1;  // a title name that differs, for diff to report
  dir.Write("other.srl", other);
  const struct {
    Args args;
    int status;
  } cases[] = {
      {{"header", "title.srl"}, 1}, {{"ls", "title.srl"}, 1},  {{"du", "title.srl"}, 1},
      {{"verify", "title.srl"}, 1}, {{"diff", "title.srl", "other.srl"}, 2},
  };
  for (const auto& c : cases) {
    Args args = {"-c", "exec \"$0\" \"$@\" >/dev/full", CARTINFO_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CartpakResult run = RunProgram("/bin/sh", dir.path(), args);
    EXPECT_EQ(run.status, c.status) << c.args[0];
    EXPECT_EQ(run.err, "cartinfo: standard output: No space left on device\n") << c.args[0];
  }
}

}  // namespace
