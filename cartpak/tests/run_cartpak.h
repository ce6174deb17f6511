// Runs the built cartpak program as a child process, for end-to-end tests.
//
//   TempDir dir;
//   dir.Write("game.rsf", "...");
//   const CartpakResult run = RunCartpakBinary(dir.path(), {"-l", "game.rsf", "game.zlf"});
//   EXPECT_EQ(run.status, 0);
//   EXPECT_EQ(run.err, "");
//
// The child runs in the given directory with TARGET_PLATFORM, POSIXLY_CORRECT,
// CERTIFICATE and CERT_PRIV_KEY removed from its environment, so a test sees
// only what it sets itself; it is killed after a minute so a hang fails the
// test instead of stalling the suite.
#pragma once

#include <string>
#include <vector>

#include "temp_dir.h"

struct CartpakOptions {
  std::vector<std::string> environment;  // "NAME=VALUE" sets, "NAME" removes
  std::string standardInput;             // what the child reads on standard input
  std::string firstWord = "cartpak";     // argv[0], as when started through PATH
};

struct CartpakResult {
  int status = -1;   // the exit status, or 128 + the signal that ended the child
  std::string out;   // standard output
  std::string err;   // standard error
};

// The path of the built program.
const char* CartpakBinary();

CartpakResult RunCartpakBinary(const std::string& dir, const std::vector<std::string>& args,
                               const CartpakOptions& options = {});
// Another program of the tree (argv[0] is options.firstWord), the same way.
CartpakResult RunProgram(const char* binary, const std::string& dir, const std::vector<std::string>& args,
                         const CartpakOptions& options = {});
