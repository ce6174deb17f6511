// A run over every input picture: a pool of threads converting pictures, and
// the main thread printing each picture's outcome in input order (so the
// output is the same whatever the number of jobs) with a progress line on a
// terminal.
#pragma once

#include "convert.h"
#include "options.h"

namespace orbimconv {

// The exit status: 0 when every picture was converted, 1 otherwise.
int RunBatch(const RunSettings& settings);

// The output name of `input`: NAME in NAME.tex.
std::string OutputName(const std::string& input, const Options& options);

}  // namespace orbimconv
