// The dependency file of one target, in the form compilers write for make
// and ninja read.
#pragma once

#include <string>
#include <vector>

// Writes "TARGET: INPUT..." and an empty rule for every input, so that make
// accepts a removed input and rebuilds instead of stopping.  Through the
// current output file, renamed into place once complete; false after its
// message, leaving an earlier dependency file as it was.
bool WriteDepfile(const char* depfilePath, const std::string& target, const std::vector<std::string>& inputs);
