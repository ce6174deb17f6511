// The module parameter scan over static files built byte by byte: footer and
// record magics, files shorter than their headers claim, and the debug marker.
#include "header/module_params.h"

#include "base/run_settings.h"
#include "header/tests/header_test_util.h"
#include "romspec/spec_model.h"
#include "tests/temp_dir.h"

namespace {
using namespace header_test;

constexpr std::uint32_t kFooterMagic = 0xDEC00621;

// A static module of `moduleSize` bytes, its footer and the two records.
struct StaticModule {
  std::uint32_t moduleSize = 0x100;
  std::uint32_t footerMagic = kFooterMagic;
  // The defaults keep everything apart: the module record's magic lands at 0x3C to 0x43, the
  // limited one's at 0x70 to 0x77, and the marker starts at 0x80, all inside the 0x100 bytes.
  std::uint32_t paramOffset = 0x20;
  bool paramMagic = true;
  std::uint32_t ltdOffset = 0x60;
  bool ltdMagic = true;
  std::size_t tail = 0;   // zero bytes after the footer
  std::size_t cutTo = 0;  // file length when not 0
  const char* marker = nullptr;

  // The footer goes in first because PutWord grows the file to moduleSize + 16, while the magics
  // are clipped to the length reached by then. The cut comes last, so a cutTo of 0x10F takes just
  // one byte off the default file of 0x110.
  ByteVector Bytes() const {
    ByteVector file(moduleSize, 0);
    if (marker) PutText(file, 0x80, marker);
    PutWord(file, moduleSize, footerMagic);
    PutWord(file, moduleSize + 4, paramOffset);
    PutWord(file, moduleSize + 12, ltdOffset);
    file.resize(file.size() + tail);
    // The sum is taken in 64 bits: 0xFFFFFFF0 + 0x1C gives 0x10000000C, past the end, so nothing
    // is written. In 32 bits it would wrap to 0x0C and put the magic into the module.
    if (paramMagic) PutClipped(file, std::uint64_t{paramOffset} + 0x1C, {0xDEC00621, 0x2106C0DE});
    if (ltdMagic) PutClipped(file, std::uint64_t{ltdOffset} + 0x10, {0xDEC01463, 0x6314C0DE});
    if (cutTo) file.resize(cutTo);
    return file;
  }

  // The magic pair at `offset`, as far as it lies inside the file.
  static void PutClipped(ByteVector& file, std::uint64_t offset, std::initializer_list<std::uint32_t> words) {
    // The offset runs on from the first word into the second and also past the end of the file,
    // where bytes are dropped, not appended; a record can thus lose just its last byte.
    for (std::uint32_t word : words)
      for (int i = 0; i < 4; i++, offset++)
        if (offset < file.size()) file[offset] = static_cast<std::uint8_t>(word >> (8 * i));
  }
};

class ModuleParams : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  void SetUp() override {
    models_ = SpecModels{};
  }
  // Gives processor `arm` the module as its static file with the given claimed size.
  void Install(int arm, const StaticModule& module, std::uint32_t claimedSize) {
    ArmSection& section = base_.arm[arm];
    section.staticFile = WriteFile(dir_ / (arm == kArm9 ? "arm9.sbin" : "arm7.sbin"), module.Bytes());
    section.overlayDefsData.assign(16, 0);
    // The claimed size is independent of the file's real length, which lets a case claim more than
    // was written.
    PutWord(section.overlayDefsData, 8, claimedSize);
  }
  // Must stay declared before dir_, whose initializer reads scratch_.path().
  TempDir scratch_;
  fs::path dir_ = scratch_.path();
  std::optional<ModuleParamRecord> params;
  // Runs the scan, keeping what it found in `params`.
  bool Scan(Diagnostics& diag) {
    params = GetModuleParam(diag, base_);
    return params.has_value();
  }
  CapturedDiagnostics diag_;
};

TEST_F(ModuleParams, FooterAndRecords) {
  struct Case {
    const char* what;
    StaticModule module;
    std::int64_t claimedSize;  // -1: the module's own size
    // Expected offsets; 0 stands for a record that was not found.
    std::uint32_t param, ltd;
  } cases[] = {
      {"both records", {}, -1, 0x20, 0x60},
      {"size not a multiple of 4", {.moduleSize = 0x102}, -1, 0, 0},
      {"file shorter than the footer", {.cutTo = 0x10F}, -1, 0, 0},
      {"footer without its magic", {.footerMagic = 0x12345678}, -1, 0, 0},
      {"only the limited record", {.paramMagic = false}, -1, 0, 0x60},
      {"only the module record", {.ltdMagic = false}, -1, 0x20, 0},
      // the last byte of the record's magic would be the first byte after the file
      {"record ending past the file", {.paramOffset = 0x150 - 35, .tail = 0x40}, -1, 0, 0x60},
      {"limited record ending past the file", {.ltdOffset = 0x150 - 0x17, .tail = 0x40}, -1, 0x20, 0},
      {"offsets near 4 GiB do not wrap", {.paramOffset = 0xFFFFFFF0, .ltdOffset = 0xFFFFFFF0}, -1, 0, 0},
      {"claimed size far beyond the file", {}, 0x7FFFFFFC, 0, 0},
  };
  // The scan succeeds in each case, since a missing footer or record only leaves its offset 0. In
  // the two cases ending past the file, 0x100 + 0x10 + 0x40 makes 0x150 bytes and the magic covers
  // 0x149 to 0x150, one byte too many.
  for (const Case& c : cases) {
    models_ = SpecModels{};
    Install(kArm9, c.module, c.claimedSize < 0 ? c.module.moduleSize : static_cast<std::uint32_t>(c.claimedSize));
    Install(kArm7, c.module, c.claimedSize < 0 ? c.module.moduleSize : static_cast<std::uint32_t>(c.claimedSize));
    // This has to be an ASSERT: params is dereferenced below and is empty after a failed scan.
    ASSERT_TRUE(Scan(diag_)) << c.what;
    for (int arm : {kArm9, kArm7}) {
      EXPECT_EQ(params->moduleParamOffset[arm], c.param) << c.what;
      EXPECT_EQ(params->ltdModuleParamOffset[arm], c.ltd) << c.what;
    }
  }
}

TEST_F(ModuleParams, TracesWhatItFinds) {
  // ARM9 keeps only its module record, so no line for the limited one is expected; ARM7 has no
  // valid footer and gets the "not found" line.
  Install(kArm9, {.ltdMagic = false}, 0x100);
  Install(kArm7, {.footerMagic = 0}, 0x100);
  std::string printed = CaptureErrors([&](Diagnostics& diag) { EXPECT_TRUE(Scan(diag)); }, true);
  EXPECT_EQ(printed,
            "GetModuleParam\nRomHeader_Short size = 000003b8\n"
            "ARM9 ModuleParam    offset = 00000020\n"
            "ARM7 start\nARM7 moduleParam not found.\n");
}

TEST_F(ModuleParams, UnreadableStaticFileFails) {
  Install(kArm9, {}, 0x100);
  base_.arm[kArm7].staticFile = (dir_ / "missing.sbin").string();
  std::string printed = CaptureErrors([&](Diagnostics& diag) { EXPECT_FALSE(Scan(diag)); });
  EXPECT_EQ(printed, "Error: Can't read '" + (dir_ / "missing.sbin").string() + "': No such file or directory\nError: staticFile read.\n\n");
}

TEST_F(ModuleParams, DebugMarkerOpensSdCardAccessUnlessTheSpecDecides) {
  struct Case { int markedArm; bool given; OptText before; OptText after; } cases[] = {
      {kArm9, false, std::nullopt, "ReadWrite"},
      {kArm9, true, "None", "None"},
      {kArm7, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // models_ is not reset between rounds, so both fields are written anew; otherwise a value from
    // an earlier round would still be there in the third, which expects none.
    base_.property.sdCardAccessGiven = c.given;
    base_.property.SDCardAccess = c.before;
    Install(kArm9, {.marker = c.markedArm == kArm9 ? "[SDK+QUORVANE:DEBUG]" : nullptr}, 0x100);
    Install(kArm7, {.marker = c.markedArm == kArm7 ? "[SDK+QUORVANE:DEBUG]" : nullptr}, 0x100);
    ASSERT_TRUE(Scan(diag_));
    EXPECT_EQ(base_.property.SDCardAccess, c.after) << c.markedArm << c.given;
  }
}
}  // namespace
