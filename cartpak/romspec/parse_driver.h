// The entry of the spec language: parses the ROM spec file into the base and
// LTD models and completes both.
#pragma once

// True when the spec file was parsed and both models are complete; false after
// the failing step's message ("Can't open %s\n" when the file cannot be opened).
bool ParseSpecFile(const char* specFile);

// Trace of both models (base first), as written after a successful parse.
void DumpSpecModels();
