// cartpak's command line: options, operands and the four modes.
#pragma once

#include <string>
#include <vector>

// The run of one command line; returns the exit status.
int RunCartpak(int argc, char** argv);

// Reads the options in command-line order into gSettings and the define table
// and collects the operands.  Returns kOptionsRead, or the exit status of an
// option that ends the run (-h, -v, -B, a bad -V, -W or -M).
constexpr int kOptionsRead = -1;
int ReadOptions(int argc, char** argv, std::vector<std::string>& operands);

// The files of the build, list and image modes as their operands give or
// imply them.  An empty list file in list mode means standard output.
struct ModeFiles {
  std::string specFile;
  std::string listFile;
  std::string romFile;
};
ModeFiles NameModeFiles(char mode, const std::vector<std::string>& operands);

// Runs the mode chosen by the options on the operands; returns the exit status.
int RunMode(std::vector<std::string>& operands);

void PrintUsage();
