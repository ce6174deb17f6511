// The header signature step: an RSA signature over the header, with the
// program's own key or a title's key that a certificate vouches for.
#pragma once

#include <cstdint>
#include <span>

#include "base/defines.h"
#include "security/finishing_image.h"

constexpr std::size_t kCertificateSize = 0x180;

// Signs the header of the finished image (in memory, written back when the
// image is closed).  With the define CERTIFICATE the
// certificate file is checked, copied into the header, and the key file named
// by CERT_PRIV_KEY signs.
bool SignHeader(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image);

// True when the certificate carries the magic word and the game code and its
// signature block is exactly the one the certificate authority key makes over
// its first 0x100 bytes.  Explains a refusal in the trace only.
bool CheckCertificate(Diagnostics& diag, std::span<const std::uint8_t, kCertificateSize> certificate,
                      std::span<const std::uint8_t> caKeyDer, const std::uint8_t* gameCode);
