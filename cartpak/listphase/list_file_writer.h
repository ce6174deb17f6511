// Writes the list file: the hand-over from the list phase to the image phase.
#pragma once

#include <cstdint>
#include <string>

#include "base/diagnostics.h"
#include "digest/digest_sizing.h"
#include "romspec/spec_model.h"

// The list file text of the laid-out models (CR LF line ends), with the file
// count of the file tree and the digest region of the layout.  False after a
// message when a name cannot be written into a list file.
bool ListFileText(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd, std::uint32_t fileCount, const DigestRegion& digests,
                  const std::string& currentDir, std::string& text);
class PhaseOutputs;
// Writes that list file to listFile, a new output of the phase (nullptr:
// standard output); the result is that of closing the file.
bool WriteListFile(Diagnostics& diag, const SpecModel& base, const SpecModel& ltd, std::uint32_t fileCount,
                   const DigestRegion& digests, const char* listFile, PhaseOutputs& outputs);
