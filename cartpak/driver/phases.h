// The phase entry points of cartpak's four modes.  Each phase owns the files
// it writes and renames them into place when it has succeeded.
#pragma once

#include "base/run_context.h"
#include "romspec/parse_driver.h"

// The list phase: spec file -> list file (nullptr: standard output); on
// success its files are in place and the spec models are returned for the
// image phase of the same run.
std::optional<SpecModels> makelist(const RunContext& run, const char* specFile, const char* listFile);
// The image phase and the finishing steps (digests, header signature and,
// when asked, module encryption): list file -> ROM image, in place on success.
// `models` are those of the list phase of the same run (nullptr when the run
// has none).
bool MakeRomImage(const RunContext& run, const char* listFile, const char* romFile, const SpecModels* models);
// Modify mode: romFile with the file at romPath replaced by srcFile, its
// digests renewed for the bytes replaced and its header signed, in place on
// success.
bool modifyrom(const RunContext& run, const char* romFile, const char* romPath, const char* srcFile);
