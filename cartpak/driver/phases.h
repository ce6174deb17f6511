// The phase entry points of cartpak's four modes.
#pragma once

// The list phase: spec file -> list file (nullptr: standard output); on
// success its files are in place.
bool makelist(const char* specFile, const char* listFile);
// The image phase: list file -> pending ROM image.
bool MakeRomImage(const char* listFile, const char* romFile);
// Modify mode: a pending copy of romFile with the file at romPath replaced by
// srcFile, its digests renewed for the bytes replaced and its header signed.
bool modifyrom(const char* romFile, const char* romPath, const char* srcFile);
// Digests, header signature and (when building) module encryption, on the
// pending image.
bool FinishRom(const char* romFile, bool buildFlag);
// Renames the finished pending image over the ROM file.
bool ReplaceRom();
