// Module encryption, the last finishing step of build and image mode.
#pragma once

// Encrypts the limited static modules' areas of the ROM file in place.
bool EncryptModules(const char* romPath);
