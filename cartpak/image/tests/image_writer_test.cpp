// The image phase on small titles: list lines placing host files, fills, the
// allocation table and header slots, then the finishing rules of the header.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "base/messages.h"
#include "base/bytes.h"
#include "base/crypto.h"
#include "base/messages.h"
#include "base/output_file.h"
#include "base/phase_outputs.h"
#include "base/run_settings.h"
#include "header/rom_header.h"
#include "image/image_writer.h"
#include "image/list_file_reader.h"
#include "digest/block_digests.h"
#include "tests/fixtures/image_test_util.h"
#include "tests/temp_dir.h"

namespace {

// Builds small ROM images from list file text and compares the resulting bytes and messages with
// hand-worked values. Title writes the host files and gives the list lines that place them; Build
// puts those lines behind a fixed prologue, drives ReadListFile and Finish, commits the output and
// reads it back into rom and messages. The tests steer a run through the fixture's header, arm9,
// spec and settings members, which must be changed before Title is called because the host files
// are written at that moment. Table-driven tests run Build repeatedly in one directory, so what
// one case leaves in those members reaches the next.
constexpr unsigned long kArm9At = 0x4000;
// With these values the table starts at 0x8000 and the file at 0x8010. The 0x10 bytes between them
// are two 8-byte entries, matching Build's default file count of 2.
constexpr unsigned long kArm9Size = 0x4000;  // the allocation table lies behind the secure area
constexpr unsigned long kFatAt = kArm9At + kArm9Size;
constexpr unsigned long kFileAt = kFatAt + 0x10;

// Holds the inputs and results of one build. Its members outlive a single Build call, so a test
// that loops over cases has to reset whatever the previous case changed.
class ImagePhase : public ::testing::Test {
 protected:
  // Rebuilds only the header. Some tests call it again for each case to drop the header words set
  // by the previous one; spec, settings and arm9 stay as they are.
  void SetUp() override {
    header = std::string(kRomHeaderSize, '\0');
    PutWord(header, hdr::headerSize.offset, kRomHeaderSize);
    header[hdr::romFlags.offset] = 0x40;  // speed type defaulted: no speed check
  }

  // Writes a host file and returns the F line placing it.
  std::string Place(unsigned long start, unsigned long end, unsigned long id, unsigned long slot,
                    const std::string& name, const std::string& bytes, unsigned pad = 0) {
    dir.Write(name, bytes);
    // The time is read back after the write, so the line agrees with the file on disk. Writing the
    // same file again later may give it another time, which the writer reports as a changed file.
    return FLine(start, end, pad, id, slot, name, FileTime(dir.Path(name)));
  }

  // Header, ARM9 static module, allocation table and one file of 0x20 bytes,
  // then fill up to `end`.
  std::string Title(unsigned long end) {
    return Place(0, kRomHeaderSize, 0xFFFF, 0xFFFF, "header.sbin", header) +
           Place(kArm9At, kArm9At + kArm9Size, 0xFFFF, 0x08, "arm9.bin", arm9) +
           FLine(kFatAt, kFatAt + 0x10, 0, 0xFFFF, 0x12, "*FILEALLOC", 0) +
           Place(kFileAt, kFileAt + 0x20, 1, 0xFFFF, "a.bin", Bytes(0x20, 9), 0xEE) +
           PLine(kFileAt + 0x20, end, 0xFF);
  }

  unsigned threads = 1;
  RunSettings settings;  // the run's options
  ImageSpecInputs spec;  // what a parsed spec gives
  KnownBlockDigests blockDigests;  // what the writer made while copying
  bool trace = false;              // -d
  // Builds rom.srl from the list lines, its messages in `messages`.
  bool Build(const std::string& body, const std::string& count = "2") {
    // Bodies without a header item still need the file the H line names. An existing one is kept,
    // because rewriting it could give it a later time than the F line already made for it.
    if (!dir.Exists("header.sbin")) dir.Write("header.sbin", header);
    std::string list = "#ZLF --- ZEBROM List File\r\nV,1.1\r\nH,\"header.sbin\",\"names.sbin\"," + count +
                       "\r\n" + body + "#\r\n";
    InDirectory in(dir.path());
    CapturedDiagnostics diag(trace);
    bool ok = true;
    {
      PhaseOutputs outputs(diag);
      OutputFile out(diag);
      const outputs::PendingOutput* output = outputs.Begin("rom.srl");
      ok = output && out.OpenUnbuffered(*output);
      if (ok) {
        // The writer keeps a reference to the table, so the table is declared first and destroyed
        // last. Both live in this inner block so that the writer is gone, and has waited for its
        // pending writes, before the output is closed.
        const DefineTable defines;
        ImageWriter writer(diag, out, "title.zlf", threads, settings, "", defines, spec);
        ok = ReadListFile(list.c_str(), "title.zlf", writer) && writer.Finish(blockDigests);
      }
      // Close and Commit stand on the left of && so that they run after a failure too, while an
      // earlier failure still decides the result.
      ok = out.Close() && ok;
      ok = outputs.Commit() && ok;  // what was written, also after a failure
    }
    // Taken after the block has ended, so that anything reported while closing and committing is
    // included.
    messages = diag.Take();
    rom = dir.Read("rom.srl");
    return ok;
  }


  TempDir dir;
  std::string header;
  std::string arm9 = Bytes(kArm9Size, 3);
  std::string rom;
  std::string messages;
};

TEST_F(ImagePhase, PlacesItemsAndFinishesTheHeader) {
  ASSERT_TRUE(Build(Title(0x9000)));
  ASSERT_EQ(rom.size(), 0x9000u);
  EXPECT_EQ(rom.substr(kArm9At, kArm9Size), arm9);
  EXPECT_EQ(rom.substr(kFileAt, 0x20), Bytes(0x20, 9));
  EXPECT_EQ(Word(rom, hdr::arm9RomOffset.offset), kArm9At);                       // slot 8
  EXPECT_EQ(Word(rom, hdr::fatOffset.offset), kFatAt);                            // slot 0x12
  // Entry 1 is the file's range; entry 0 had no F line.
  EXPECT_EQ(Word(rom, kFatAt), 0u);
  // An entry is two words, start then end, so entry 1 lies at 0x8008 and holds 0x8010 and 0x8030.
  EXPECT_EQ(Word(rom, kFatAt + 8), kFileAt);
  EXPECT_EQ(Word(rom, kFatAt + 12), kFileAt + 0x20);
  // SetUp leaves these header bytes zero, so the values expected here must have been set by the
  // writer.
  EXPECT_EQ(std::uint8_t(rom[hdr::featureFlags.offset]), 0x03);
  EXPECT_EQ(std::uint8_t(rom[hdr::titleFlags.offset]), 0x80);
  EXPECT_EQ(Word(rom, hdr::romImageSize.offset), 0x9000u);
  EXPECT_EQ(LoadLe16(reinterpret_cast<const std::uint8_t*>(rom.data()) + hdr::secureAreaCrc.offset),
            CrcOf(rom, kArm9At, 0x4000));
  // The sum is recomputed over the finished header, so it matches only if the writer changes no
  // covered byte after computing it.
  EXPECT_EQ(LoadLe16(reinterpret_cast<const std::uint8_t*>(rom.data()) + hdr::headerCrc.offset),
            CrcOf(rom, 0, kHeaderCrcCovered));
}

// The blocks of the digest areas are digested as the writer copies them, with
// one thread as with several, so that the digest step reads none of them back;
// only the block the allocation table is written over afterwards is left to it.
TEST_F(ImagePhase, CopiedBlocksAreDigestedWhateverTheThreadCount) {
  // The area runs from 0x4000 to 0x9000, which is 20 blocks. Blocks 0 to 15 are the ARM9 module,
  // block 16 at 0x8000 holds the allocation table together with the small file, and blocks 17 to
  // 19 are pure fill, so filled ranges have to be digested as well as copied ones.
  constexpr unsigned long kBlock = 0x400, kAreaEnd = 0x9000;
  header[hdr::platformCode.offset] = 0x03;
  PutWord(header, hdr::digest1BlockSize.offset, kBlock);
  PutWord(header, hdr::digest2CoveredDigest1Num.offset, 32);
  PutWord(header, hdr::mrdDigestAreaOffset.offset, kArm9At);
  PutWord(header, hdr::mrdDigestAreaSize.offset, kAreaEnd - kArm9At);
  const std::string key = Bytes(64, 0x42);
  dir.Write("digest_key.bin", key);
  setenv("CARTPAK_DIGEST_KEY", dir.Path("digest_key.bin").c_str(), 1);
  // The spec carries no host files here, so ReadListFile starts no read-ahead even with three
  // threads; the runs differ only in how the writer itself uses its threads.
  for (unsigned count : {1, 3}) {
    threads = count;
    ASSERT_TRUE(Build(Title(kAreaEnd))) << threads;
    for (unsigned long entry = 0; entry < (kAreaEnd - kArm9At) / kBlock; ++entry) {
      const unsigned long at = kArm9At + entry * kBlock;
      Digest digest;
      // The table is filled with padding when its line is read and gets its entries only in
      // Finish, so a digest made at copy time would be of the wrong bytes.
      if (at == kFatAt) {
        EXPECT_FALSE(blockDigests.Find(entry, digest)) << threads << " threads";
      } else {
        ASSERT_TRUE(blockDigests.Find(entry, digest)) << threads << " threads, entry " << entry;
        EXPECT_EQ(digest, HmacSha1(key.data(), key.size(), rom.data() + at, kBlock)) << threads << " threads";
      }
    }
  }
  unsetenv("CARTPAK_DIGEST_KEY");
}

// A host file of another size than the list phase placed would be cut or
// padded out, and the image would verify with the wrong content: an error,
// whether the list file's range or (in build mode) the size the list phase saw
// tells.  Only a static module may be longer than its placed part (its
// compression footer).
TEST_F(ImagePhase, AHostFileOfAnotherSizeThanPlacedFails) {
  const std::string changed = "Error: 'a.bin' has changed its size since the list phase, in 'title.zlf' line:7\n";
  struct Case {
    const char* what;
    // Contents the two files get after the list lines were made. The fixture's own arm9 keeps the
    // placed 0x4000 bytes, so it can be compared with the image afterwards.
    std::string arm9, file;
    std::uint64_t sizeSeen;  // by the list phase in build mode; 0 for -r
    std::string message;
  } cases[] = {
      {"shorter, -r", arm9, Bytes(0x10, 9), 0, changed},
      {"longer, -r", arm9, Bytes(0x30, 9), 0, changed},
      {"grown since the list phase", arm9, Bytes(0x30, 9), 0x20, changed},
      {"shrunk since the list phase", arm9, Bytes(0x10, 9), 0x20, changed},
      {"a static module with its footer", arm9 + "FOOTER", Bytes(0x20, 9), 0, ""},
      {"a static module cut short", arm9.substr(1), Bytes(0x20, 9), 0,
       "Error: 'arm9.bin' has changed its size since the list phase, in 'title.zlf' line:5\n"},
  };
  for (const Case& c : cases) {
    // Drops the host file facts of the previous case, which would otherwise turn an image mode
    // case into a build mode one.
    spec = ImageSpecInputs{};
    // The lines are made from the original files, so their ranges and times describe the state
    // before the rewrite below.
    const std::string body = Title(0x9000);
    // The rewritten files keep the times the list file gives, so that only
    // their sizes differ, even when a second passes in between.
    for (const auto& [name, bytes] : {std::pair{"arm9.bin", c.arm9}, std::pair{"a.bin", c.file}}) {
      const auto placed = std::filesystem::last_write_time(dir.Path(name));
      dir.Write(name, bytes);
      std::filesystem::last_write_time(dir.Path(name), placed);
    }
    // The time entered is the file's present one, leaving the size as the only fact that can
    // disagree. The key is a string literal, which satisfies the map's need for keys that outlive
    // it.
    if (c.sizeSeen) spec.hostFiles["a.bin"] = {c.sizeSeen, std::uint32_t(FileTime(dir.Path("a.bin")))};
    EXPECT_EQ(Build(body), c.message.empty()) << c.what;
    EXPECT_EQ(messages, c.message) << c.what;
    if (c.message.empty()) {
      EXPECT_EQ(rom.substr(kArm9At, kArm9Size), arm9) << "the placed part of the static module";
    }
  }
}

TEST_F(ImagePhase, WrongLinesFailWithTheirMessage) {
  const std::string title = Title(0x9000);
  struct Case {
    std::string body;
    std::string count;
    std::string message;
  } cases[] = {
      {"F,00004000\r\n", "2", "Error: Wrong format list file 'title.zlf' line:4\n"},
      {"P,00004000,00004010\r\n", "2", "Error: Wrong format list file 'title.zlf' line:4\n"},
      {"F,00000000,00000010,00,ffff,ffff,\"" + std::string(1025, 'x') + "\",\"*\",0,4,0\r\n", "2",
       "Error: Wrong format list file 'title.zlf' line:4\n"},
      {title + PLine(0x10, 0x20, 0), "2", "Error: Wrong format list file 'title.zlf' line:9\n"},
      {PLine(0x20, 0x10, 0), "2", "Error: Wrong format list file 'title.zlf' line:4\n"},
      {"", "61441", "Error: Wrong format list file 'title.zlf' line:3\n"},
      {FLine(0, 0x10, 0, 0xFFFF, 0xFFFF, "missing.bin", 0), "2",
       "Error: Can't get status missing.bin: No such file or directory\nError: 'missing.bin' is not regular file 'title.zlf' line:4\n"},
      {"T,\"no/such/dir\"\r\n", "2",
       "Error: Can't change directory to 'no/such/dir'. 'title.zlf' line:4: No such file or directory\n"},
      {PLine(0, 0x8000, 0xFF), "2", "Error: No *FILEALLOC region for FAT in title.zlf\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Build(c.body, c.count)) << c.body;
    EXPECT_EQ(messages, c.message) << c.body;
  }
}

TEST_F(ImagePhase, ChangedHostFileOnlyWarns) {
  std::string body = Title(0x9000);
  std::string stale = Place(kFileAt, kFileAt + 0x20, 1, 0xFFFF, "a.bin", Bytes(0x20, 9), 0xEE);
  std::string touched = stale;
  // The search text is six characters long and is followed directly by the eight hex digits of the
  // time, so the replacement changes the recorded time to 1 and leaves every other field and the
  // line's length alone.
  touched.replace(touched.find("\",\"*\",") + 6, 8, "00000001");
  body.replace(body.find(stale), stale.size(), touched);
  ASSERT_TRUE(Build(body));
  EXPECT_EQ(messages, "Warning: 'a.bin' has changed in 'title.zlf' line:7  Ignore.\n");
}

TEST_F(ImagePhase, SecureAreaCoversUpTo0x4000BytesBelow0x8000) {
  // From 0x6000 only 0x2000 bytes remain below 0x8000, so the sum covers half of the 0x4000-byte
  // module. At 0x8000 nothing remains, and the build must fail.
  for (unsigned long at : {0x6000ul, 0x8000ul}) {
    std::string body = Place(0, kRomHeaderSize, 0xFFFF, 0xFFFF, "header.sbin", header) +
                       Place(at, at + kArm9Size, 0xFFFF, 0x08, "arm9.bin", arm9) +
                       FLine(at + kArm9Size, at + kArm9Size + 0x10, 0, 0xFFFF, 0xFFFF, "*FILEALLOC", 0) +
                       PLine(at + kArm9Size + 0x10, 0xE000, 0xFF);
    bool ok = Build(body);
    if (at == 0x6000) {
      ASSERT_TRUE(ok) << messages;
      EXPECT_EQ(LoadLe16(reinterpret_cast<const std::uint8_t*>(rom.data()) + hdr::secureAreaCrc.offset),
                CrcOf(rom, at, 0x2000));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(messages, "Error: Main Static Module must be put on 0x00000000-0x00007fff\n");
    }
  }
}

TEST_F(ImagePhase, ImageEndingInsideTheSecureAreaFails) {
  // The image ends at 0x4810, but the sum needs 0x4000 bytes from 0x4000 on, up to 0x8000, so
  // reading them back meets the end of the file. The module's host file is longer than its 0x800
  // placed bytes, which is allowed for a static module.
  std::string body = Place(0, kRomHeaderSize, 0xFFFF, 0xFFFF, "header.sbin", header) +
                     Place(kArm9At, kArm9At + 0x800, 0xFFFF, 0x08, "arm9.bin", arm9) +
                     FLine(kArm9At + 0x800, kArm9At + 0x810, 0, 0xFFFF, 0xFFFF, "*FILEALLOC", 0);
  EXPECT_FALSE(Build(body));
  EXPECT_EQ(messages, "Error: Can't read 'rom.srl': unexpected end of file\nError: Main static module is too small, must be >= 16384 Bytes\n");
}

TEST_F(ImagePhase, NandTitleGetsTheSmallestFittingCodeAndBothAreas) {
  PutWord(header, hdr::titleIdHi.offset, 0x04);
  // No F line places modules at these offsets; they fall into the fill. The encryption areas are
  // worked out from the header words alone.
  PutWord(header, hdr::arm9iRomOffset.offset, 0x9000);
  PutWord(header, hdr::arm9iSize.offset, 0x1001);
  PutWord(header, hdr::arm7iRomOffset.offset, 0xA400);
  PutWord(header, hdr::arm7iSize.offset, 0x1234);
  // The save data alone equals the limit of 33554432 bytes, so the image's 0x50000 (327680) bytes
  // are exactly the excess: 33554432 + 327680 = 33882112.
  PutWord(header, hdr::publicSaveDataSize.offset, 0x2000000);
  trace = true;
  ASSERT_TRUE(Build(Title(0x50000)));
  // Capacity doubles with each code: 0x20000, 0x40000, 0x80000. An image of 0x50000 bytes needs
  // code 2.
  EXPECT_EQ(rom[hdr::romSize.offset], 2);
  // Tracing puts other lines, such as those of TraceLine, around these messages, so they are
  // searched for rather than compared whole.
  EXPECT_NE(messages.find("RomSize changed to 4M\n"), std::string::npos);
  EXPECT_NE(messages.find("Warning: !!!!\nWarning: !!!! NAND APP size (33882112bytes) exceeds limit "
                          "(33554432bytes)\nWarning: !!!!\n"),
            std::string::npos);
  EXPECT_EQ(Word(rom, hdr::encArea1Offset.offset), 0x9000u);
  // Sizes round up to a multiple of 16: 0x1001 becomes 0x1010, and 0x1234 below becomes 0x1240.
  EXPECT_EQ(Word(rom, hdr::encArea1Size.offset), 0x1010u);
  EXPECT_EQ(Word(rom, hdr::encArea2Offset.offset), 0xA400u);
  EXPECT_EQ(Word(rom, hdr::encArea2Size.offset), 0x1240u);
}

// At a capacity's exact size the image no longer exceeds it; modules already a
// multiple of 16 bytes long keep their size as their encryption area.
TEST_F(ImagePhase, NandCodeAndEncryptionAreasAtTheirBoundaries) {
  struct Case {
    unsigned long imageSize;
    std::uint32_t arm9iSize, arm7iSize;
    int romSize;
  } cases[] = {
      {0x40000, 0x1000, 0x20, 2},
      {0x3FFFF, 0x10, 0x1FF0, 1},
      {0x40001, 0xFFF, 0x1, 2},
  };
  for (const Case& c : cases) {
    // The header words must be set between this call and Title, which writes header.sbin from
    // them.
    SetUp();
    PutWord(header, hdr::titleIdHi.offset, 0x04);
    PutWord(header, hdr::arm9iRomOffset.offset, 0x9000);
    PutWord(header, hdr::arm9iSize.offset, c.arm9iSize);
    PutWord(header, hdr::arm7iRomOffset.offset, 0xA400);
    PutWord(header, hdr::arm7iSize.offset, c.arm7iSize);
    ASSERT_TRUE(Build(Title(c.imageSize))) << messages;
    EXPECT_EQ(rom[hdr::romSize.offset], c.romSize) << c.imageSize;
    EXPECT_EQ(Word(rom, hdr::encArea1Size.offset), (c.arm9iSize + 15) / 16 * 16) << c.arm9iSize;
    EXPECT_EQ(Word(rom, hdr::encArea2Size.offset), (c.arm7iSize + 15) / 16 * 16) << c.arm7iSize;
    TearDown();
  }
}

TEST_F(ImagePhase, CardEncryptsAtMostTheFirst0x4000Bytes) {
  PutWord(header, hdr::arm9iRomOffset.offset, 0x9000);
  PutWord(header, hdr::arm9iSize.offset, 0x5000);
  PutWord(header, hdr::arm7iRomOffset.offset, 0xF000);
  PutWord(header, hdr::arm7iSize.offset, 0x100);
  // With titleIdHi left zero the title counts as a card: the 0x5000-byte module gets an area of
  // only 0x4000 bytes, and the second module gets none although its offset and size are set.
  ASSERT_TRUE(Build(Title(0x10000)));
  EXPECT_EQ(Word(rom, hdr::encArea1Offset.offset), 0x9000u);
  EXPECT_EQ(Word(rom, hdr::encArea1Size.offset), 0x4000u);
  EXPECT_EQ(Word(rom, hdr::encArea2Offset.offset), 0u);
  EXPECT_EQ(Word(rom, hdr::encArea2Size.offset), 0u);
}

// Capacity rules of a game card whose spec named a RomSize (code 0: 0x20000).
TEST_F(ImagePhase, CardSizeRules) {
  // A size of exactly 0x20000 still fits. With force, the code grows until the image fits: 0x40001
  // passes code 1 (0x40000) and takes code 2. The signcode's 136 bytes count as well, so an image
  // leaving 136 bytes free passes and one leaving 135 fails, or grows to code 1 when forced. A
  // forced speed mismatch only warns and keeps the code.
  struct Case {
    unsigned long imageSize;
    int force, signcode, speedDefaulted;
    bool ok;
    int romSize;
    std::string message;
  } cases[] = {
      {0x20000, 0, 0, 1, true, 0, ""},
      {0x20001, 0, 0, 1, false, 0,
       "Error: !!!!\nError: !!!! ROM IMAGE size (131073bytes) exceeds 'RomSize' (131072bytes)\nError: !!!!\n"},
      {0x40001, 1, 0, 1, true, 2,
       "Warning: !!!!\nWarning: !!!! ROM IMAGE size (262145bytes) exceeds 'RomSize' (131072bytes)\n"
       "Warning: !!!!   Expanding... RomSize (524288 bytes)\nWarning: !!!!\n"},
      {0x20000 - 136, 0, 136, 1, true, 0, ""},
      {0x20000 - 135, 0, 136, 1, false, 0,
       "Error: !!!!\nError: !!!! No room to attach the signcode,\nError: !!!! Free ROM space(135bytes) is "
       "less than signcode size(136bytes)\nError: !!!!\n"},
      {0x20000 - 135, 1, 136, 1, true, 1,
       "Warning: !!!!\nWarning: !!!! No rom space to attach the signcode,\nWarning: !!!! Free ROM "
       "space(135bytes) is less than signcode size(136bytes)\nWarning: !!!! Expanding... RomSize (262144 "
       "bytes)\nWarning: !!!!\n"},
      {0x10000, 0, 0, 0, false, 0,
       "Error: !!!!\nError: !!!! Unsupported RomSize(131072bytes) for the RomSpeedType(1TROM)\nError: !!!!\n"},
      {0x10000, 1, 0, 0, true, 0,
       "Warning: !!!!\nWarning: !!!! Unsupported RomSize(131072bytes) for the RomSpeedType(1TROM)\n"
       "Warning: !!!!\n"},
  };
  for (const Case& c : cases) {
    SetUp();
    // Without the 0x40 flag the speed type counts as given, and the check of speed against size
    // runs.
    header[hdr::romFlags.offset] = c.speedDefaulted ? 0x40 : 0;
    settings.force = c.force;
    settings.signcodeRoom = c.signcode;
    // The size and speed checks run only for a spec that named a RomSize; the default inputs would
    // let all of these cases pass.
    spec.romSizeGiven = true;
    spec.romSpeedType = "1TROM";
    EXPECT_EQ(Build(Title(c.imageSize)), c.ok) << c.imageSize;
    EXPECT_EQ(messages, c.message) << c.imageSize;
    if (c.ok) {
      EXPECT_EQ(rom[hdr::romSize.offset], c.romSize) << c.imageSize;
    }
  }
}

TEST_F(ImagePhase, SizeRulesNeedASpecAndImageSizeCanShowCapacity) {
  settings.sizeShowsCapacity = 1;
  ASSERT_TRUE(Build(Title(0x30000)));  // image mode: larger than code 0, no check
  EXPECT_EQ(messages, "");
  // The header shows the capacity of code 0 instead of the image's real 0x30000 bytes.
  EXPECT_EQ(Word(rom, hdr::romImageSize.offset), 0x20000u);
}

TEST_F(ImagePhase, FooterPaddingFillsTheCapacity) {
  header[hdr::romSize.offset] = 1;
  spec.romSizeGiven = spec.romFootPadding = true;
  // Differs from the 0xFF of the fill line, so the last 0x10000 bytes, from 0x30000 to the 0x40000
  // of code 1, can only come from the footer padding.
  spec.paddingByte = 0x33;
  ASSERT_TRUE(Build(Title(0x30000)));
  ASSERT_EQ(rom.size(), 0x40000u);
  EXPECT_EQ(rom.substr(0x30000), std::string(0x10000, '\x33'));
}

// An ARM9 static module (loaded at 0x02000000) with its module parameter
// record: the footer word at the static size points at the record, which ends
// in two magics; the compression footer ends at the compressed end.
std::string Arm9WithRecord(std::uint32_t bssEnd, std::uint32_t compressedEnd, std::uint32_t growth) {
  std::string module = Bytes(kArm9Size, 3);
  // Offset 0x700 is the static size given in overlayDefs below; the word after it holds the
  // record's offset, 0x100.
  PutWord(module, 0x700, 0xDEC00621);
  PutWord(module, 0x704, 0x100);
  PutWord(module, 0x100 + 16, bssEnd);
  PutWord(module, 0x100 + 20, compressedEnd);
  PutWord(module, 0x100 + 28, 0xDEC00621);
  PutWord(module, 0x100 + 32, 0x2106C0DE);
  // The compressed end 0x02000200 is offset 0x200 in the module, so this is the last word of the
  // footer: the number of bytes the module grows by when it is decompressed.
  PutWord(module, 0x200 - 4, growth);
  return module;
}

TEST_F(ImagePhase, FootprintCheckUsesThePickedUpRecord) {
  constexpr std::uint32_t kArm7Start = 0x02380000, kCompressedEnd = 0x02000200;
  PutWord(header, hdr::arm9ModuleParamOffset.offset, 0x100);
  PutWord(header, hdr::arm7RamAddress.offset, kArm7Start);
  // Load address and static size tell the writer where to look for the footer word. Without them
  // no record is picked up and there is nothing to check.
  spec.overlayDefs[kModuleArm9] = {true, 0x02000000, 0x700};
  const std::string tooLarge =
      "Error: !!!!\nError: !!!! Too large memory footprint in ARM9\nError: !!!!    ARM9:STATIC_BSS_END = "
      "02300000\nError: !!!!    ARM7:STATIC_START   = 02380000\n\nError: !!!!\n";
  // The decompressed end is compressedEnd + growth. With growth 0x37FE00 it is exactly 0x02380000,
  // where the ARM7 module starts, and passes; one byte more fails although bssEnd is well below. A
  // compressedEnd of 0 means uncompressed, so even a huge growth is ignored. The last case exceeds
  // the limit through bssEnd itself, by one byte, and force turns the error into a warning.
  struct Case {
    std::uint32_t bssEnd, compressedEnd, growth;
    int force, skip;
    bool ok;
    std::string message;
  } cases[] = {
      {0x02300000, 0, 0x7FFFFFFF, 0, 0, true, ""},
      {0x02300000, kCompressedEnd, kArm7Start - kCompressedEnd, 0, 0, true, ""},
      {0x02300000, kCompressedEnd, kArm7Start - kCompressedEnd + 1, 0, 0, false, tooLarge},
      {0x02300000, kCompressedEnd, kArm7Start - kCompressedEnd + 1, 0, 1, true, ""},
      {0x02380001, 0, 0, 1, 0, true,
       "Warning: !!!!\nWarning: !!!! Too large memory footprint in ARM9\nWarning: !!!!    "
       "ARM9:STATIC_BSS_END = 02380001\nWarning: !!!!    ARM7:STATIC_START   = 02380000\n\nWarning: !!!! "
       "Ignored...\nWarning: !!!!\n"},
  };
  for (const Case& c : cases) {
    // Replaced before Title runs, which writes arm9.bin from this member. The header words set
    // above are the same for every case, so SetUp is not called again here.
    arm9 = Arm9WithRecord(c.bssEnd, c.compressedEnd, c.growth);
    settings.force = c.force;
    settings.skipFootprintCheck = c.skip;
    EXPECT_EQ(Build(Title(0x9000)), c.ok) << c.growth;
    EXPECT_EQ(messages, c.message) << c.growth;
  }
}

}  // namespace
