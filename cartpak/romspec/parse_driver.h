// The entry of the spec language: parses the ROM spec file into the base and
// LTD models and completes both.
#pragma once

#include <optional>

#include "base/messages.h"
#include "romspec/spec_model.h"

// What a parse makes: both models complete, or no models and the status the
// failure ends the run with (kExitFailure after the failing step's message,
// kExitScanner after the scanner's fatal message).
struct ParsedSpec {
  std::optional<SpecModels> models;
  ExitStatus status = kExitOk;
};

// Parses the spec file ("Can't open %s\n" when it cannot be opened) as the
// options ask.
ParsedSpec ParseSpecFile(const SpecOptions& options, const char* specFile);

// Trace of both models (base first), as written after a successful parse.
void DumpSpecModels(const SpecModels& models);
