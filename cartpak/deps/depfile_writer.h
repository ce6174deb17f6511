// The dependency file of one target, in the form compilers write for make
// and ninja read.
#pragma once

#include <string>
#include <vector>

// Writes "TARGET: INPUT..." and an empty rule for every input, so that make
// accepts a removed input and rebuilds instead of stopping.  Through the
// current output file; false after its message.
bool WriteDepfile(const char* depfilePath, const std::string& target, const std::vector<std::string>& inputs);
