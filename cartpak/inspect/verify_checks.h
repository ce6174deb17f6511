// The checks of cartinfo verify as values, for the verify command and the
// report: every CRC, digest, the signature and the encrypted modules.
#pragma once

#include <string>
#include <vector>

#include "inspect/commands.h"
#include "inspect/rom_tree.h"

struct VerifyCheck {
  std::string check;
  bool ok;
  std::string detail;
  bool skipped = false;  // not checked (a title key not given); counts as ok
};

struct VerifyResult {
  RomTree tree;         // read on the way, to name the files of failing blocks
  bool treeOk = false;  // false after the damage was named on standard error
  std::string treeProblem;  // what was out of range
  std::vector<VerifyCheck> checks;  // with a damaged tree, the "file tree" check first

  bool ok() const;
};

// Runs every check; false (after a message) when the digest key cannot be
// loaded.
bool VerifyImage(RomImage& image, const InspectOptions& options, VerifyResult& result);
