// The phase entry points of cartpak's four modes.
#pragma once

// The list phase: spec file -> list file (nullptr: standard output).
bool makelist(const char* specFile, const char* listFile);
// The image phase: list file -> ROM image.
bool MakeRomImage(const char* listFile, const char* romFile);
// Modify mode: replace the file at romPath inside romFile by srcFile.
bool modifyrom(const char* romFile, const char* romPath, const char* srcFile);
// Digests, header signature and (when building) module encryption.
bool FinishRom(const char* romFile, bool buildFlag);
