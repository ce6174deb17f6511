// Runs the built orbimconv as a child process, as a user or script would.
#pragma once

#include <string>
#include <vector>

namespace fixtures {

struct RunResult {
    int status;
    std::string out, err;
};

// Runs orbimconv with `args` in the directory `cwd`.
RunResult RunOrbimconv(const std::vector<std::string>& args, const std::string& cwd);

// Starts orbimconv without waiting for it (output discarded); gives its pid.
int StartOrbimconv(const std::vector<std::string>& args, const std::string& cwd);

// Runs orbimconv with a terminal as its standard output and error; gives
// what the terminal received.
std::string RunOrbimconvOnTerminal(const std::vector<std::string>& args, const std::string& cwd);

}  // namespace fixtures
