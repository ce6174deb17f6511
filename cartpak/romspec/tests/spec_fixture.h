// A title directory for parsing spec files in-process: the processor files
// the sections name, a spec file written from text, and the parse's output.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "base/defines.h"
#include "base/diagnostics.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "romspec/parse_driver.h"
#include "romspec/spec_lexer.h"
#include "romspec/spec_model.h"
#include "tests/temp_dir.h"

// An overlay definitions file: 16 bytes about the static module, then the
// names, each ended by a 0 byte, then the empty name that ends the list.
inline std::string OverlayDefs(std::initializer_list<const char*> names) {
  std::string bytes(16, '\x11');
  for (const char* name : names) bytes += std::string(name) + '\0';
  return bytes + '\0';
}

inline std::string OverlayTable(int entries) { return std::string(static_cast<std::size_t>(entries) * 32, '\0'); }

// Sections that every complete spec needs, to be combined in front of the
// part a test is about.
constexpr const char* kArmSections =
    "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/none.defs\n}\n"
    "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n";
constexpr const char* kLtdSections =
    "Arm9Ltd {\n Static bin/main_ltd.sbin\n OverlayDefs bin/none.defs\n}\n"
    "Arm7Ltd {\n Static bin/sub_ltd.sbin\n OverlayDefs bin/none.defs\n}\n";
constexpr const char* kProperty = "Property {\n RomHeaderLtd bin/ltd_header.sbin\n}\n";
constexpr const char* kRomSpec = "RomSpec {\n Segment All\n}\n";

struct ParseResult {
  bool ok;
  std::string errors;  // standard error
  std::string output;  // standard output
};

class SpecTitle : public ::testing::Test {
 protected:
  SpecTitle() : inside_(dir_.path()) {
    options_.settingsDir = "kit";
    dir_.Write("bin/none.defs", OverlayDefs({}));
  }

  // The whole parse; on success its models are base_ and ltd_, and the
  // errors are what it wrote to diag_.
  ParseResult Parse(const std::string& text) {
    return Captured(text, [this] {
      std::optional<SpecModels> parsed = ParseSpecFile(diag_, options_, "t.rsf");
      if (parsed) models_ = std::move(*parsed);
      return parsed.has_value();
    });
  }

  // The grammar alone, into base_ and ltd_, for what a failing statement
  // leaves in the models.
  ParseResult ParseStatements(const std::string& text) {
    return Captured(text, [this] {
      std::FILE* input = std::fopen("t.rsf", "r");
      models_.base.options = models_.ltd.options = options_;
      SpecScanner scanner(diag_, input, models_.base.options.defines);
      const bool ok = RunSpecGrammar(scanner, models_);
      std::fclose(input);
      return ok;
    });
  }

  // A complete spec with `property` inside Property and `romspec` inside RomSpec.
  ParseResult ParseTitle(const std::string& property, const std::string& romspec = " Segment All\n",
                         const std::string& more = "") {
    return Parse(std::string(kArmSections) + kLtdSections + "Property {\n RomHeaderLtd bin/ltd_header.sbin\n" +
                 property + "}\nRomSpec {\n" + romspec + "}\n" + more);
  }

  TempDir dir_;
  InDirectory inside_;
  SpecOptions options_;  // what the run asks of the parse
  CapturedDiagnostics diag_;
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;

 private:
  template <typename Run>
  ParseResult Captured(const std::string& text, Run run) {
    models_ = SpecModels{};
    dir_.Write("t.rsf", text);
    testing::internal::CaptureStdout();
    const bool ok = run();
    std::string output = testing::internal::GetCapturedStdout();
    return {ok, diag_.Take(), output};
  }
};
