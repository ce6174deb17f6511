// Modify mode: replaces the bytes of one file inside an existing ROM image.
#pragma once

// romPath names the file inside the image ("rom:/dir/name", "/dir/name",
// "dir\\name", any letter case); the source must have exactly its size.
bool ModifyRom(const char* romFile, const char* romPath, const char* srcFile);
