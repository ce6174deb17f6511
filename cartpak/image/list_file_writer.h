// Writes the list file: the hand-over from the list phase to the image phase.
#pragma once

#include <string>

#include "spec/spec_model.h"

// The list file text of the laid-out models (CR LF line ends).  False after a
// message when a name cannot be written into a list file.
bool ListFileText(const SpecModel& base, const SpecModel& ltd, const std::string& currentDir,
                  std::string& text);
// Writes the list file of gBaseModel and gLtdModel to listFile (nullptr:
// standard output); the result is that of closing the file.
bool WriteListFile(const char* listFile);
