// Parses of different spec files at the same time, on threads of one process,
// make what each makes alone: the scanner and the grammar keep everything of
// a parse in its own state, and each parse reports to its own sink, with its
// own notes of where the spec file named a host file.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "base/diagnostics.h"
#include "romspec/parse_driver.h"
#include "romspec/tests/spec_fixture.h"

namespace {

// A complete title below `dir`, whose parse warns (with its lines) and walks
// a directory of files.
std::string TitleSpec(const std::string& dir, int files, const std::string& property) {
  return "Arm9 {\n Static " + dir + "/main.sbin\n OverlayDefs bin/none.defs\n}\n"
         "Arm7 {\n Static " + dir + "/sub.sbin\n OverlayDefs bin/none.defs\n}\n" + kLtdSections +
         "Property {\n RomHeaderLtd bin/ltd_header.sbin\n TitleName " + dir + "\n" + property + "}\n"
         "RomSpec {\n Segment All\n Padding 0x" + std::to_string(100 + files) + "\n Root /" + dir + "\n File " + dir +
         "/data/*\n}\n";
}

// What a parse reports with the trace on: its warnings, and the dump of both
// models with every item and path.
std::string ParseReport(const SpecOptions& options, const std::string& specFile) {
  CapturedDiagnostics diag(true);
  const std::optional<SpecModels> models = ParseSpecFile(diag, options, specFile.c_str());
  return (models ? "parsed\n" : "failed\n") + diag.Take();
}

class ConcurrentParse : public SpecTitle {};

TEST_F(ConcurrentParse, TwoParsesAtOnceMakeWhatEachMakesAlone) {
  const struct {
    std::string dir;
    int files;
    std::string property;
  } titles[] = {{"first", 40, " RomVersion 300\n"}, {"second", 70, " _RomType 999\n"}};
  for (const auto& title : titles) {
    for (int n = 0; n < title.files; ++n) dir_.Write(title.dir + "/data/f" + std::to_string(n) + ".bin", "x");
    dir_.Write(title.dir + ".rsf", TitleSpec(title.dir, title.files, title.property));
  }
  const std::string alone[] = {ParseReport(options_, "first.rsf"), ParseReport(options_, "second.rsf")};
  ASSERT_NE(alone[0], alone[1]);
  for (const std::string& report : alone) {
    ASSERT_EQ(report.rfind("parsed\n", 0), 0u) << report;
    EXPECT_NE(report.find("is wider than its header byte"), std::string::npos) << report;
  }
  EXPECT_NE(alone[0].find("(from first.rsf line"), std::string::npos);
  EXPECT_NE(alone[1].find("(from second.rsf line"), std::string::npos);
  for (int round = 0; round < 20; ++round) {
    std::string together[2];
    std::thread other([&] { together[1] = ParseReport(options_, "second.rsf"); });
    together[0] = ParseReport(options_, "first.rsf");
    other.join();
    EXPECT_EQ(together[0], alone[0]) << round;
    EXPECT_EQ(together[1], alone[1]) << round;
  }
}

}  // namespace
