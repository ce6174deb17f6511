// The entry of the spec language: parses the ROM spec file into the base and
// LTD models and completes both.
#pragma once

#include <optional>

#include "base/diagnostics.h"
#include "romspec/spec_model.h"

// Parses the spec file into both models, complete, as the options ask;
// nothing after the failing step's message ("Can't open %s\n" when the file
// cannot be opened).  A fatal condition of the scanner also ends the run with
// status 2 (Diagnostics::EndRun).  The notes of where the file named each host
// file go to diag's origins.
std::optional<SpecModels> ParseSpecFile(Diagnostics& diag, const SpecOptions& options, const char* specFile);

// Trace of both models (base first), as written after a successful parse.
void DumpSpecModels(Diagnostics& diag, const SpecModels& models);
