// The image phase and the finishing steps through the real program, on the
// sample titles of the title builder: build mode, -l then -r from another
// directory, modify mode, and the size rules.  Each image is checked against
// its inputs independently of the program's own code paths: item bytes at
// their allocation ranges and header slots, both CRCs, the digest tables
// recomputed with the digest key, the signature verified by openssl, and the
// encrypted areas decrypted back to the limited modules.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/crypto.h"
#include "header/rom_header.h"
#include "run_cartpak.h"
#include "title_builder.h"

namespace {

using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

const std::string kSettings = CARTPAK_SETTINGS_SOURCE_DIR;

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::uint32_t Get(const Bytes& image, HeaderField field) {
  RomHeaderImage header{Bytes(image.begin(), image.begin() + kRomHeaderSize)};
  return header.get(field);
}

Bytes Slice(const Bytes& image, std::size_t offset, std::size_t count) {
  return Bytes(image.begin() + offset, image.begin() + offset + count);
}

// One F line of a list file.
struct Placed {
  unsigned long start, end, id, slot;
  std::string host;
};

std::vector<Placed> FLines(const std::string& listPath) {
  std::vector<Placed> lines;
  std::ifstream in(listPath);
  for (std::string line; std::getline(in, line);) {
    Placed p{};
    char host[1025];
    if (std::sscanf(line.c_str(), "F,%lx,%lx,%*x,%lx,%lx,\"%1024[^\"]\"", &p.start, &p.end, &p.id, &p.slot, host) == 5) {
      p.host = host;
      lines.push_back(p);
    }
  }
  return lines;
}

// The image with its encryption areas decrypted: what the digests describe.
Bytes Decrypted(const Bytes& image) {
  Bytes plain = image;
  const std::pair<HeaderField, HeaderField> areas[] = {{hdr::encArea1Offset, hdr::encArea1Size},
                                                       {hdr::encArea2Offset, hdr::encArea2Size}};
  const HeaderField counters[] = {hdr::arm9StaticDigest, hdr::arm7StaticDigest};
  for (int i = 0; i < 2; ++i) {
    std::uint32_t offset = Get(image, areas[i].first), size = Get(image, areas[i].second);
    if (offset == 0 || size == 0) continue;
    AesCtrReversed(image.data(), image.data() + counters[i].offset, plain.data() + offset, size);
  }
  return plain;
}

Digest Hmac(const Bytes& key, const Bytes& bytes, std::size_t offset, std::size_t count) {
  return HmacSha1(key.data(), key.size(), bytes.data() + offset, count);
}

Bytes Of(const Digest& digest) { return Bytes(digest.begin(), digest.end()); }

// Recomputes both digest tables and the header digests from the plain image.
void ExpectDigests(const Bytes& image, bool moduleDigests) {
  const Bytes key = ReadBytes(kSettings + "/digest_key.bin");
  const Bytes plain = Decrypted(image);
  const std::uint32_t block = Get(image, hdr::digest1BlockSize), group = Get(image, hdr::digest2CoveredDigest1Num);
  Bytes table1 = Slice(image, Get(image, hdr::digest1TableOffset), Get(image, hdr::digest1TableSize));
  std::size_t entry = 0;
  for (auto [top, size] : {std::pair{hdr::mrdDigestAreaOffset, hdr::mrdDigestAreaSize},
                           std::pair{hdr::zebDigestAreaOffset, hdr::zebDigestAreaSize}}) {
    for (std::uint32_t at = 0; at < Get(image, size); at += block, ++entry)
      ASSERT_EQ(Of(Hmac(key, plain, Get(image, top) + at, block)), Slice(table1, entry * 20, 20)) << entry;
  }
  for (std::size_t at = entry * 20; at < table1.size(); ++at) EXPECT_EQ(table1[at], 0) << "filler";
  Bytes table2 = Slice(image, Get(image, hdr::digest2TableOffset), Get(image, hdr::digest2TableSize));
  for (std::size_t g = 0; g * 20 < table2.size(); ++g)
    EXPECT_EQ(Of(Hmac(key, table1, g * group * 20, group * 20)), Slice(table2, g * 20, 20)) << g;
  EXPECT_EQ(Of(Hmac(key, table2, 0, table2.size())), Slice(image, hdr::digest2TableDigest.offset, 20));
  if (!moduleDigests) return;
  EXPECT_EQ(Of(Hmac(key, plain, Get(image, hdr::arm9RomOffset), Get(image, hdr::arm9Size))),
            Slice(image, hdr::arm9StaticDigest.offset, 20));
  EXPECT_EQ(Of(Hmac(key, plain, Get(image, hdr::arm9iRomOffset), Get(image, hdr::arm9iSize))),
            Slice(image, hdr::arm9iStaticDigest.offset, 20));
  EXPECT_EQ(Of(Hmac(key, plain, Get(image, hdr::bannerOffset), Get(image, hdr::bannerSize))),
            Slice(image, hdr::bannerDigest.offset, 20));
}

// The header signature, checked by openssl with the public half of the key.
void ExpectSignature(const TempDir& dir, const Bytes& image) {
  WriteBytes(dir.Path("signature.bin"), Slice(image, hdr::headerSignature.offset, 128));
  std::string command = "openssl rsa -inform DER -in " + kSettings + "/signing_key.der -pubout -out " +
                        dir.Path("public.pem") + " 2>/dev/null && openssl pkeyutl -verifyrecover -pubin -inkey " +
                        dir.Path("public.pem") + " -in " + dir.Path("signature.bin") + " -out " +
                        dir.Path("recovered.bin");
  ASSERT_EQ(std::system(command.c_str()), 0);
  Digest digest = Sha1(image.data(), 0xE00);
  EXPECT_EQ(ReadBytes(dir.Path("recovered.bin")), Of(digest));
}

std::uint16_t Crc(const Bytes& bytes, std::size_t offset, std::size_t count) {
  return Crc16(0xFFFF, bytes.data() + offset, count);
}

// Every placed host file at its range (decrypted), allocation entry and slot.
void ExpectItems(const std::string& dir, const std::string& listFile, const Bytes& image) {
  const Bytes plain = Decrypted(image);
  const std::uint32_t fat = Get(image, hdr::fatOffset);
  for (const Placed& p : FLines(dir + "/" + listFile)) {
    if (p.id != 0xFFFF) {
      EXPECT_EQ(fixture::ReadLe32(plain, fat + p.id * 8), p.start) << p.host;
      EXPECT_EQ(fixture::ReadLe32(plain, fat + p.id * 8 + 4), p.end) << p.host;
    }
    if (p.slot != 0xFFFF) {
      EXPECT_EQ(fixture::ReadLe32(plain, p.slot * 4), p.start) << p.host;
    }
    if (p.host == "*FILEALLOC" || p.start == 0) continue;  // the table; the header item is rewritten
    Bytes host = ReadBytes(dir + "/" + p.host);
    std::size_t count = std::min<std::size_t>(host.size(), p.end - p.start);
    EXPECT_EQ(Slice(plain, p.start, count), Bytes(host.begin(), host.begin() + count)) << p.host;
  }
  EXPECT_EQ(Get(image, hdr::headerCrc), Crc(image, 0, kHeaderCrcCovered));
  const std::uint32_t arm9 = Get(image, hdr::arm9RomOffset);
  EXPECT_EQ(Get(image, hdr::secureAreaCrc), Crc(image, arm9, std::min<std::uint32_t>(0x4000, 0x8000 - arm9)));
}

// The sample title with the given RomSize ("1TROM" needs 128M or more).
bool WriteSample(bool nand, const std::string& dir, const std::string& romSize = "128M") {
  fixture::Title title = nand ? fixture::NandTitle() : fixture::GameCardTitle();
  std::string spec = fixture::SpecText(title);
  std::size_t at = spec.find("\tRomSize");
  if (at == std::string::npos || !fixture::WriteTitleFiles(title, dir)) return false;
  spec.replace(at, spec.find('\n', at) - at, "\tRomSize " + romSize);
  std::ofstream(dir + "/" + fixture::TitlePaths::kSpecFile) << spec;
  return true;
}

class ImageEndToEnd : public ::testing::Test {
 protected:
  CartpakResult Build(const Args& args, bool nand = false) {
    EXPECT_TRUE(WriteSample(nand, dir.path()));
    return RunCartpakBinary(dir.path(), args);
  }
  Bytes Rom(const std::string& name = "title.srl") const { return ReadBytes(dir.Path(name)); }
  TempDir dir;
};

TEST_F(ImageEndToEnd, BuildModeCardAndNand) {
  for (bool nand : {false, true}) {
    TempDir title;
    ASSERT_TRUE(WriteSample(nand, title.path()));
    CartpakResult run = RunCartpakBinary(title.path(), {"title.rsf"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The NAND sample names a RomSize, which its image's size replaces.
    EXPECT_EQ(run.err, nand ? "Warning: RomSize 128M is replaced by 1M: a NAND title's size code follows its image "
                              "(108544 bytes)\n  (from title.rsf line 35)\n"
                            : "");
    Bytes image = ReadBytes(title.Path("title.srl"));
    ExpectItems(title.path(), "title.zlf", image);
    ExpectDigests(image, true);
    ExpectSignature(title, image);
    EXPECT_EQ(image[hdr::featureFlags.offset] & 3, 3);
    EXPECT_NE(Slice(image, Get(image, hdr::encArea1Offset), 16), Slice(Decrypted(image), Get(image, hdr::encArea1Offset), 16));
    EXPECT_EQ(Get(image, hdr::encArea2Size) != 0, nand);
    if (nand) {
      EXPECT_LT(image.size(), 0x20000u << Get(image, hdr::romSize));
    }
  }
}

// The worker threads change the order of the digest work, never the image:
// titles large enough for many copy buffers and digest jobs, built with one
// and with several threads in build mode and from the list file.
TEST_F(ImageEndToEnd, ThreadCountDoesNotChangeTheImage) {
  for (bool nand : {false, true}) {
    fixture::Title title = nand ? fixture::NandTitle() : fixture::GameCardTitle();
    for (int i = 0; i < 24; ++i) title.files.push_back({"big/f" + std::to_string(i) + ".bin", 0x2F000u + 0x1111u * i});
    TempDir source;
    std::string spec = fixture::SpecText(title);
    std::size_t at = spec.find("\tRomSize");
    ASSERT_NE(at, std::string::npos);
    spec.replace(at, spec.find('\n', at) - at, "\tRomSize 128M");
    ASSERT_TRUE(fixture::WriteTitleFiles(title, source.path()));
    std::ofstream(source.Path(fixture::TitlePaths::kSpecFile)) << spec;
    Bytes single;
    for (const char* threads : {"1", "2", "3", "8"}) {
      CartpakOptions options;
      options.environment = {std::string("CARTPAK_THREADS=") + threads};
      CartpakResult build = RunCartpakBinary(source.path(), {"title.rsf"}, options);
      ASSERT_EQ(build.status, 0) << build.err;
      CartpakResult image = RunCartpakBinary(source.path(), {"-r", "title.zlf", "again.srl"}, options);
      ASSERT_EQ(image.status, 0) << image.err;
      const Bytes built = ReadBytes(source.Path("title.srl"));
      if (single.empty()) {
        single = built;
        ExpectDigests(single, true);
      }
      EXPECT_EQ(built == single, true) << threads << " threads, nand " << nand;
      EXPECT_EQ(ReadBytes(source.Path("again.srl")) == single, true) << threads << " threads, -r, nand " << nand;
    }
  }
}

// A list file written with -l builds the same image with -r from another
// directory: its T line returns to the list phase's directory.
TEST_F(ImageEndToEnd, ListThenImageFromAnotherDirectory) {
  TempDir reference;
  ASSERT_TRUE(WriteSample(false, reference.path()));
  ASSERT_EQ(RunCartpakBinary(reference.path(), {"title.rsf"}).status, 0);
  ASSERT_EQ(Build({"-l", "title.rsf", "title.zlf"}).status, 0);
  dir.MakeDir("elsewhere");
  CartpakResult run = RunCartpakBinary(dir.Path("elsewhere"), {"-r", "../title.zlf", "out.srl"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(dir.Exists("out.srl"));
  EXPECT_EQ(Rom("elsewhere/out.srl"), ReadBytes(reference.Path("title.srl")));
}

// The list phase writes the base overlay table back with the file ids and the
// limited overlay's entry behind the base ones; a second run in the same
// directory reads that table back and builds the same image.
TEST_F(ImageEndToEnd, SecondRunOnTheSameTitleBuildsTheSameImage) {
  ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
  const std::string table = dir.Path(fixture::TitlePaths::OverlayTable(0, false));
  const std::size_t written = ReadBytes(table).size();
  CartpakResult first = RunCartpakBinary(dir.path(), {"title.rsf"});
  ASSERT_EQ(first.status, 0) << first.err;
  const Bytes image = Rom();
  ASSERT_GT(ReadBytes(table).size(), written);
  CartpakResult second = RunCartpakBinary(dir.path(), {"title.rsf"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(Rom(), image);
}

// The minimal template of examples/minimal, as a newcomer copies it: it builds
// without a message, its image passes the same checks as the sample's, and
// `cartinfo verify` (the README's inspection step) finds every check passed.
TEST_F(ImageEndToEnd, MinimalTemplateBuildsACheckedImage) {
  std::filesystem::copy(MINIMAL_TITLE_DIR, dir.path(), std::filesystem::copy_options::recursive);
  CartpakResult run = RunCartpakBinary(dir.path(), {"minimal.rsf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Bytes image = Rom("minimal.srl");
  ExpectItems(dir.path(), "minimal.zlf", image);
  ExpectDigests(image, true);
  ExpectSignature(dir, image);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 7), "MINIMAL");
  CartpakResult verify = RunProgram(CARTINFO_BINARY, dir.path(), {"verify", "minimal.srl"}, {{}, "", "cartinfo"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

TEST_F(ImageEndToEnd, FailedImagePhaseLeavesNoRom) {
  ASSERT_EQ(Build({"-l", "title.rsf", "title.zlf"}).status, 0);
  std::filesystem::remove(dir.Path("files/docs/readme.txt"));
  CartpakResult run = RunCartpakBinary(dir.path(), {"-r", "title.zlf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'files/docs/readme.txt' is not regular file 'title.zlf' line:"), std::string::npos) << run.err;
  EXPECT_FALSE(dir.Exists("title.srl"));
}

TEST_F(ImageEndToEnd, TouchedHostFileOnlyWarns) {
  ASSERT_EQ(Build({"-l", "title.rsf", "title.zlf"}).status, 0);
  const std::string touched = dir.Path("files/docs/readme.txt");
  std::filesystem::last_write_time(touched, std::filesystem::last_write_time(touched) - std::chrono::hours(1));
  CartpakResult run = RunCartpakBinary(dir.path(), {"-r", "title.zlf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("Warning: 'files/docs/readme.txt' has changed in 'title.zlf' line:"), std::string::npos)
      << run.err;
  EXPECT_TRUE(dir.Exists("title.srl"));
}

// A ROM name that is a link to a file of another base name: the finishing
// steps must reach the pending image of the link's target, so the target ends
// finished and verified, and the link stays.
TEST_F(ImageEndToEnd, ABuildThroughALinkToAnotherNameFinishesItsTarget) {
  TempDir elsewhere;
  ASSERT_TRUE(WriteSample(false, dir.path()));
  elsewhere.Write("image.srl", "earlier");
  std::filesystem::create_symlink(elsewhere.Path("image.srl"), dir.Path("title.srl"));
  CartpakResult run = RunCartpakBinary(dir.path(), {"title.rsf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Path("title.srl")));
  CartpakResult verify = RunProgram(CARTINFO_BINARY, dir.path(), {"verify", "title.srl"}, {{}, "", "cartinfo"});
  EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
}

// A host file that shrank after the list phase would leave its tail as
// padding in an image that still verifies: -r refuses it and writes nothing.
TEST_F(ImageEndToEnd, AHostFileThatChangedItsSizeStopsTheImagePhase) {
  ASSERT_EQ(Build({"-l", "title.rsf", "title.zlf"}).status, 0);
  dir.Write("title.srl", "earlier");
  dir.Write("files/docs/readme.txt", "shorter");
  CartpakResult run = RunCartpakBinary(dir.path(), {"-r", "title.zlf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Error: 'files/docs/readme.txt' has changed its size since the list phase, in 'title.zlf' line:"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(dir.Read("title.srl"), "earlier");
}

// Pipes are refused, never waited on: as the image to inspect, as the source
// of -m, and as the ROM file the finishing steps would rewrite in place.
TEST_F(ImageEndToEnd, PipesAreRefusedInsteadOfWaitedOn) {
  ASSERT_EQ(Build({"title.rsf"}).status, 0);
  ASSERT_EQ(mkfifo(dir.Path("pipe").c_str(), 0600), 0);
  CartpakResult verify = RunProgram(CARTINFO_BINARY, dir.path(), {"verify", "pipe"}, {{}, "", "cartinfo"});
  EXPECT_EQ(verify.status, 1);
  EXPECT_EQ(verify.err, "cartinfo: pipe: not a regular file\n");
  CartpakResult modify = RunCartpakBinary(dir.path(), {"-m", "title.srl", "/docs/readme.txt", "pipe"});
  EXPECT_EQ(modify.status, 1);
  EXPECT_NE(modify.err.find("cannot open specified source. (pipe)"), std::string::npos) << modify.err;
  CartpakResult image = RunCartpakBinary(dir.path(), {"-r", "title.zlf", "pipe"});
  EXPECT_EQ(image.status, 1);
  EXPECT_NE(image.err.find("Error: ROM file 'pipe' is not a regular file\n"), std::string::npos) << image.err;
}

// A name read from a directory holding "\\" or ":" was turned into another
// path (a/b, co:./lon) and the image phase failed later; it is refused where
// the walk meets it, by cartpak and by cartdeps alike, unless rejected.
TEST_F(ImageEndToEnd, ListedNamesWithABackslashOrAColonAreRefused) {
  for (const char* name : {"back\\slash.sad", "co:lon.sad"}) {
    TempDir title;
    ASSERT_TRUE(WriteSample(false, title.path()));
    title.Write(std::string("files/docs/") + name, "bytes");
    title.Write("files/docs/.hidden:rejected", "bytes");
    CartpakResult run = RunCartpakBinary(title.path(), {"title.rsf"});
    EXPECT_EQ(run.status, 1) << name;
    const std::string character(1, std::string(name).find('\\') != std::string::npos ? '\\' : ':');
    EXPECT_NE(run.err.find(std::string(name) + "' holds '" + character + "' in its name, which spec paths read as a separator"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(title.Exists("title.srl"));
    CartpakResult deps = RunProgram(CARTDEPS_BINARY, title.path(), {"-o", "title.d", "title.rsf", "title.srl", "title.zlf"});
    EXPECT_NE(deps.status, 0) << name;
    EXPECT_FALSE(title.Exists("title.d")) << name;
  }
}

TEST_F(ImageEndToEnd, SizeRulesWithAndWithoutOptions) {
  ASSERT_TRUE(WriteSample(false, dir.path(), "64M"));
  CartpakResult refused = RunCartpakBinary(dir.path(), {"title.rsf"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "Error: !!!!\nError: !!!! Unsupported RomSize(8388608bytes) for the RomSpeedType(1TROM)\nError: !!!!\n");
  EXPECT_FALSE(dir.Exists("title.srl"));

  TempDir forced;
  ASSERT_TRUE(WriteSample(false, forced.path(), "64M"));
  CartpakResult run = RunCartpakBinary(forced.path(), {"-F", "-S", "title.rsf"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Warning: !!!!\nWarning: !!!! Unsupported RomSize(8388608bytes) for the RomSpeedType(1TROM)\nWarning: !!!!\n");
  Bytes image = ReadBytes(forced.Path("title.srl"));
  EXPECT_EQ(Get(image, hdr::romImageSize), 8388608u);  // -S: the capacity
  ExpectDigests(image, true);
}

TEST_F(ImageEndToEnd, ModifyReplacesAFileAndRenewsDigestsAndSignature) {
  ASSERT_EQ(Build({"title.rsf"}).status, 0);
  const Bytes before = Rom();
  const std::uint32_t area = Get(before, hdr::encArea1Offset), areaSize = Get(before, hdr::encArea1Size);
  int seed = 1;
  for (const char* path : {"rom:/data/levels/level2.dat", "ROM:/DATA/LEVELS/LEVEL2.DAT", "/data/levels/level2.dat",
                           "data\\levels\\level2.dat"}) {
    Bytes source = fixture::PatternBytes(0x0A21, 1000 + seed++);
    WriteBytes(dir.Path("new.dat"), source);
    CartpakResult run = RunCartpakBinary(dir.path(), {"-m", "title.srl", path, "new.dat"});
    ASSERT_EQ(run.status, 0) << path << run.err;
    Bytes image = Rom();
    std::uint32_t fat = Get(image, hdr::fatOffset);
    std::uint32_t start = fixture::ReadLe32(image, fat + 6 * 8), end = fixture::ReadLe32(image, fat + 6 * 8 + 4);
    EXPECT_EQ(Slice(image, start, end - start), source) << path;
    EXPECT_EQ(Slice(image, area, areaSize), Slice(before, area, areaSize)) << path;  // not encrypted again
    ExpectDigests(image, false);
    ExpectSignature(dir, image);
  }
  struct Refusal {
    const char* path;
    std::uint32_t size;
    std::string err;
  } refusals[] = {
      {"data/levels", 0x0A21, "Error: specified file is none.\n\n"},
      {"data/levels/level2.dat", 0x0A20,
       "Error: sizeof specified source is not equal to destination. (expected exactly 2593 BYTEs)\n\n"},
      {"data/levels/level2.dat", 0x0A22,
       "Error: sizeof specified source is not equal to destination. (expected exactly 2593 BYTEs)\n\n"},
  };
  const Bytes kept = Rom();
  for (const Refusal& r : refusals) {
    WriteBytes(dir.Path("new.dat"), fixture::PatternBytes(r.size, 7));
    CartpakResult run = RunCartpakBinary(dir.path(), {"-m", "title.srl", r.path, "new.dat"});
    EXPECT_EQ(run.status, 1) << r.path;
    EXPECT_EQ(run.err, r.err) << r.path;
    EXPECT_EQ(Rom(), kept) << r.path;
  }
}

// Modify mode renews only the digests the replaced bytes reach, yet gives
// the image a whole build with the new file makes, and the inspector finds
// every digest and the signature good; on a card and on a NAND title.
TEST_F(ImageEndToEnd, ModifyGivesTheImageOfABuildWithTheNewFile) {
  for (bool nand : {false, true}) {
    for (const char* file : {"data/levels/level2.dat", "docs/readme.txt"}) {
      TempDir title;
      ASSERT_TRUE(WriteSample(nand, title.path()));
      ASSERT_EQ(RunCartpakBinary(title.path(), {"title.rsf"}).status, 0);
      const std::string host = title.Path(std::string("files/") + file);
      Bytes source = fixture::PatternBytes(std::uint32_t(ReadBytes(host).size()), 77);
      WriteBytes(title.Path("new.dat"), source);
      CartpakResult run = RunCartpakBinary(title.path(), {"-m", "title.srl", file, "new.dat"});
      ASSERT_EQ(run.status, 0) << file << run.err;
      WriteBytes(host, source);
      ASSERT_EQ(RunCartpakBinary(title.path(), {"title.rsf", "rebuilt.srl", "rebuilt.zlf"}).status, 0);
      EXPECT_TRUE(ReadBytes(title.Path("title.srl")) == ReadBytes(title.Path("rebuilt.srl"))) << file << nand;
      const std::string verify = std::string(CARTINFO_BINARY) + " verify " + title.Path("title.srl") + " >/dev/null";
      EXPECT_EQ(std::system(verify.c_str()), 0) << file << nand;
    }
  }
}

}  // namespace
