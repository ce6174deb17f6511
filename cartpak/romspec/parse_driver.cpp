// The parse driver: the ROM spec file in, both spec models complete.
//
// After the grammar has filled the base model (and the LTD processor
// sections), the driver copies the Property values into the LTD model, applies
// the AppendProperty defaults when the section was missing, gives the LTD
// model its own RomSpec (header, static modules, overlays), drops unused
// overlay tables and runs the media checks.  A parse during which the scanner
// reported stray characters fails once the grammar is done.  A spec without a RomSpec section
// is refused here: nothing after the parse could lay out an image without it.
#include "romspec/parse_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_origins.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "romspec/spec_lexer.h"
#include "romspec/spec_model.h"

namespace {

constexpr const char* kCannotOpen = "Can't open %s\n";
constexpr const char* kStrayCharacters =
    "'%s' has %d stray character(s), the first on line %d; nothing was built";

// A character that fits no rule is reported and skipped, so a misspelt keyword
// or value word leaves a statement out without stopping the grammar.  Building
// an image from what is left would pass a broken spec off as a good one.
bool RequireNoStrays(const char* specFile) {
  const SpecStrays strays = SpecLexerStrays();
  if (strays.count == 0) return true;
  return error(kStrayCharacters, specFile, strays.count, strays.firstLine);
}

bool RunGrammar(const char* specFile) {
  std::FILE* input = std::fopen(specFile, "r");
  if (!input) {
    const int reason = errno;
    message(kCannotOpen, specFile);
    fileReason(DefaultDiagnostics(), specFile, reason);
    return false;
  }
  BeginFileOrigins(specFile);
  SpecLexerStart(input);
  bool parsed = SpecParse() && RequireNoStrays(specFile);
  SpecLexerFinish();
  std::fclose(input);
  return parsed;
}

bool DefaultAppendProperty() {
  if (gBaseModel.appendProperty.appendPropertyGiven) return true;
  trace("\n'Append Property' is not specified. Use default value.\n");
  return AppendPropertyBegin(gBaseModel) && AppendPropertyEnd(gBaseModel);
}

bool CompleteLtdModel() {
  return RomSpecBegin(gLtdModel) && RomSegmentAll(gLtdModel) && RomSpecEnd(gLtdModel);
}

bool RequireRomSpec() {
  if (gBaseModel.romSpecGiven) return true;
  return error("Section 'RomSpec' not specified");
}

void DumpModel(const SpecModel& model) {
  DumpArmSections(model);
  DumpItems(model);
  DumpPropertyBlock(model.property);
  DumpAppendPropertyBlock(model.appendProperty);
  DumpRatingBlock(model.rating);
}

}  // namespace

bool ParseSpecFile(const char* specFile) {
  ResetSpecModels();
  if (!RunGrammar(specFile)) return false;
  gLtdModel.property = gBaseModel.property;
  if (!DefaultAppendProperty()) return false;
  if (!CompleteLtdModel() || !CheckAppendedTableEntries(gBaseModel, gLtdModel)) return false;
  OverlayCheck(gBaseModel);
  if (!RequireRomSpec()) return false;
  if (!MediaChecks(gBaseModel)) return false;
  DumpSpecModels();
  return true;
}

void DumpSpecModels() {
  DumpModel(gBaseModel);
  DumpModel(gLtdModel);
}
