// The values of one cartpak run that the run context carries: the settings
// the options make, the selected platform and the program's name and
// settings directory.
#pragma once

#include <string>

// What -A reserves at the end of the image for a signature code.
constexpr int kSigncodeRoomBytes = 0x88;

// Filled by the option scanner before the first phase; never changed afterwards.
struct RunSettings {
  int trace = 0;                 // -d
  int toolVersion = 2;           // -V (1 or 2)
  int keepDotFiles = 0;          // -C
  int force = 0;                 // -F
  int signcodeRoom = 0;          // -A: 0 or kSigncodeRoomBytes reserved at the end of the image
  int sizeShowsCapacity = 0;     // -S
  int skipFootprintCheck = 0;    // -s
  int moduleEncryption = 1;      // -a (always on)
  int warnSpeedTypeUndefined = 0;  // -W
  char mode = 0;                 // 0 build, 'l', 'r' or 'm'
  std::string sideDir;           // --side-dir: where the list phase writes the files it makes
};

// Made by the platform selection right after the options.
struct PlatformRecord {
  unsigned char code = 0;        // 3 "ZEB-LTD", 2 "ZEB-HYB"
  int signatureEnabled = 0;      // set when bit 1 of the code is set
};

// Filled once at start from the running executable and the first command word.
struct ProgramRecord {
  std::string name;              // base name without extension (usage text)
  std::string dir;               // directory of the running executable (settings files)
};
