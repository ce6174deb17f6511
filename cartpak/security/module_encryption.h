// Module encryption, the last finishing step of build and image mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "security/finishing_image.h"

// Encrypts the limited static modules' areas of the finished image in place.
bool EncryptModules(Diagnostics& diag, FinishedImage& image);

// Turns bytes read from an encrypted image at `offset` back into the plain
// bytes the digests describe: the parts inside an encryption area that lies
// whole in the image are decrypted in place.  `header` is the image's first
// 0x3B8 bytes (key, areas, counters); an image without module encryption is
// left as it is.
void DecryptModuleBytes(const std::uint8_t* header, std::uint64_t imageSize, std::uint64_t offset,
                        std::uint8_t* bytes, std::size_t count);
