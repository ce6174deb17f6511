// The inputs of a ROM image: every host file it was made from and every host
// directory whose listing decided which files those are.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "base/diagnostics.h"
#include "romspec/spec_model.h"

class RomInputs {
 public:
  std::vector<std::string> files;        // absolute, in the order found, without repeats
  std::vector<std::string> directories;  // absolute, likewise

  void AddFile(std::string path);
  void AddDirectory(std::string path);

 private:
  std::unordered_set<std::string> seen;
};

// `path` made absolute from the current directory `cwd`, in normal form.
std::string AbsoluteHostPath(const std::string& cwd, const std::string& path);

// After ParseSpecFile in the run's directory, from the models it returned:
// the spec file, the overlay definitions and tables of every processor
// section, the header template and WramMappingDirect file the parse chose,
// the key files and certificate files the defines choose, and the
// directories the File statements listed.
void AddParsedInputs(Diagnostics& diag, const std::string& cwd, const char* specFile, const SpecModels& models, RomInputs& inputs);

// The host file of every F line of a list file, resolved from its T line
// (relative title directories from `cwd`, the current directory).  False
// after the message for an unreadable file or a wrong T or F line.
bool AddListedFiles(Diagnostics& diag, const std::string& cwd, const char* listPath, RomInputs& inputs);
