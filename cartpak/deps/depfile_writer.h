// The dependency file of one target, in the form compilers write for make
// and ninja read.
#pragma once

#include <string>
#include <vector>

#include "base/diagnostics.h"

// Writes "TARGET: INPUT..." and an empty rule for every input, so that make
// accepts a removed input and rebuilds instead of stopping.  As a pending
// output, renamed into place once complete; false after its
// message, leaving an earlier dependency file as it was.
bool WriteDepfile(Diagnostics& diag, const char* depfilePath, const std::string& target,
                  const std::vector<std::string>& inputs);
