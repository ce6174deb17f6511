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
bool RequireNoStrays(const SpecScanner& scanner, const char* specFile) {
  const SpecStrays strays = scanner.Strays();
  if (strays.count == 0) return true;
  return error(kStrayCharacters, specFile, strays.count, strays.firstLine);
}

std::FILE* OpenSpecFile(const char* specFile) {
  std::FILE* input = std::fopen(specFile, "r");
  if (!input) {
    const int reason = errno;
    message(kCannotOpen, specFile);
    fileReason(DefaultDiagnostics(), specFile, reason);
  }
  return input;
}

bool DefaultAppendProperty(SpecModels& models) {
  if (models.base.appendProperty.appendPropertyGiven) return true;
  trace("\n'Append Property' is not specified. Use default value.\n");
  return AppendPropertyBegin(models.base) && AppendPropertyEnd(models);
}

// The LTD model's RomSpec has no statements of its own: its messages point at
// the end of the file, where the grammar left the scanner.
bool CompleteLtdModel(SpecModels& models, const SpecPosition& end) {
  SpecModel& ltd = models.ltd;
  return RomSpecBegin(ltd) && RomSegmentAll(ltd, models.base, end) && RomSpecEnd(ltd);
}

bool RequireRomSpec(const SpecModel& base) {
  if (base.romSpecGiven) return true;
  return error("Section 'RomSpec' not specified");
}

void DumpModel(const SpecModel& model) {
  DumpArmSections(model);
  DumpItems(model);
  DumpPropertyBlock(model.property);
  DumpAppendPropertyBlock(model.appendProperty);
  DumpRatingBlock(model.rating);
}

// The steps after the grammar, on the models it filled.
bool CompleteModels(SpecModels& models, const SpecPosition& end) {
  SpecModel& base = models.base;
  models.ltd.property = base.property;
  if (!DefaultAppendProperty(models)) return false;
  if (!CompleteLtdModel(models, end) || !CheckAppendedTableEntries(base, models.ltd)) return false;
  OverlayCheck(base);
  return RequireRomSpec(base) && MediaChecks(base);
}

// The grammar over the open spec file, then the steps after it.  A fatal
// condition of the scanner fails the parse with its own status.
ExitStatus ParseOpenSpecFile(std::FILE* input, const char* specFile, SpecModels& models) {
  BeginFileOrigins(specFile);
  SpecScanner scanner(input);
  if (!RunSpecGrammar(scanner, models) || !RequireNoStrays(scanner, specFile))
    return scanner.Status() == kExitOk ? kExitFailure : scanner.Status();
  return CompleteModels(models, scanner.Position()) ? kExitOk : kExitFailure;
}

}  // namespace

ParsedSpec ParseSpecFile(const SpecOptions& options, const char* specFile) {
  ParsedSpec parsed;
  std::FILE* input = OpenSpecFile(specFile);
  if (!input) {
    parsed.status = kExitFailure;
    return parsed;
  }
  SpecModels models;
  models.base.options = models.ltd.options = options;
  parsed.status = ParseOpenSpecFile(input, specFile, models);
  std::fclose(input);
  if (parsed.status != kExitOk) return parsed;
  DumpSpecModels(models);
  parsed.models = std::move(models);
  return parsed;
}

void DumpSpecModels(const SpecModels& models) {
  DumpModel(models.base);
  DumpModel(models.ltd);
}
