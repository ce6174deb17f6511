// The phase entry points of cartpak's four modes.
#pragma once

#include "base/run_context.h"
#include "digest/block_digests.h"
#include "romspec/parse_driver.h"

// The list phase: spec file -> list file (nullptr: standard output); on
// success its files are in place and the spec models are returned for the
// image phase of the same run.  On failure, the status to end the run with.
ParsedSpec makelist(const RunContext& run, const char* specFile, const char* listFile);
// The image phase: list file -> pending ROM image, and the block digests made
// while it was copied.  `models` are those of the list phase of the same run
// (nullptr when the run has none).
bool MakeRomImage(const RunContext& run, const char* listFile, const char* romFile, const SpecModels* models,
                  KnownBlockDigests& blockDigests);
// Modify mode: a pending copy of romFile with the file at romPath replaced by
// srcFile, its digests renewed for the bytes replaced and its header signed.
bool modifyrom(const RunContext& run, const char* romFile, const char* romPath, const char* srcFile);
// Digests, header signature and (when building) module encryption, on the
// pending image, taking over the block digests of the image phase when there
// was one.
bool FinishRom(const RunContext& run, const char* romFile, bool buildFlag,
               const KnownBlockDigests* blockDigests = nullptr);
// Renames the finished pending image over the ROM file.
bool ReplaceRom();
