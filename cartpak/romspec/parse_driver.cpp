// The parse driver: the ROM spec file in, both spec models complete and out.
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
#include "romspec/spec_lexer.h"
#include "romspec/spec_model.h"

namespace {

constexpr const char* kCannotOpen = "Can't open %s\n";
constexpr const char* kStrayCharacters =
    "'%s' has %d stray character(s), the first on line %d; nothing was built";

// A character that fits no rule is reported and skipped, so a misspelt keyword
// or value word leaves a statement out without stopping the grammar.  Building
// an image from what is left would pass a broken spec off as a good one.
bool RequireNoStrays(Diagnostics& diag, const SpecScanner& scanner, const char* specFile) {
  const SpecStrays strays = scanner.Strays();
  if (strays.count == 0) return true;
  return error(diag, kStrayCharacters, specFile, strays.count, strays.firstLine);
}

std::FILE* OpenSpecFile(Diagnostics& diag, const char* specFile) {
  std::FILE* input = std::fopen(specFile, "r");
  if (!input) {
    const int reason = errno;
    message(diag, kCannotOpen, specFile);
    fileReason(diag, specFile, reason);
  }
  return input;
}

bool DefaultAppendProperty(Diagnostics& diag, SpecModels& models) {
  if (models.base.appendProperty.appendPropertyGiven) return true;
  trace(diag, "\n'Append Property' is not specified. Use default value.\n");
  return AppendPropertyBegin(diag, models.base) && AppendPropertyEnd(diag, models);
}

// The LTD model's RomSpec has no statements of its own: its messages point at
// the end of the file, where the grammar left the scanner.
bool CompleteLtdModel(Diagnostics& diag, SpecModels& models, const SpecPosition& end) {
  SpecModel& ltd = models.ltd;
  return RomSpecBegin(diag, ltd) && RomSegmentAll(diag, ltd, models.base, end) && RomSpecEnd(diag, ltd);
}

bool RequireRomSpec(Diagnostics& diag, const SpecModel& base) {
  if (base.romSpecGiven) return true;
  return error(diag, "Section 'RomSpec' not specified");
}

void DumpModel(Diagnostics& diag, const SpecModel& model) {
  DumpArmSections(diag, model);
  DumpItems(diag, model);
  DumpPropertyBlock(diag, model.property);
  DumpAppendPropertyBlock(diag, model.appendProperty);
  DumpRatingBlock(diag, model.rating);
}

// The steps after the grammar, on the models it filled.
bool CompleteModels(Diagnostics& diag, SpecModels& models, const SpecPosition& end) {
  SpecModel& base = models.base;
  models.ltd.property = base.property;
  if (!DefaultAppendProperty(diag, models)) return false;
  if (!CompleteLtdModel(diag, models, end) || !CheckAppendedTableEntries(diag, base, models.ltd)) return false;
  OverlayCheck(diag, base);
  return RequireRomSpec(diag, base) && MediaChecks(diag, base);
}

// The grammar over the open spec file, then the steps after it.
bool ParseOpenSpecFile(Diagnostics& diag, std::FILE* input, const char* specFile, SpecModels& models) {
  diag.Origins().Begin(specFile);
  SpecScanner scanner(diag, input, models.base.options.defines);
  return RunSpecGrammar(scanner, models) && RequireNoStrays(diag, scanner, specFile) &&
         CompleteModels(diag, models, scanner.Position());
}

}  // namespace

std::optional<SpecModels> ParseSpecFile(Diagnostics& diag, const SpecOptions& options, const char* specFile) {
  std::FILE* input = OpenSpecFile(diag, specFile);
  if (!input) return std::nullopt;
  SpecModels models;
  models.base.options = models.ltd.options = options;
  const bool parsed = ParseOpenSpecFile(diag, input, specFile, models);
  std::fclose(input);
  if (!parsed) return std::nullopt;
  DumpSpecModels(diag, models);
  return models;
}

void DumpSpecModels(Diagnostics& diag, const SpecModels& models) {
  DumpModel(diag, models.base);
  DumpModel(diag, models.ltd);
}
