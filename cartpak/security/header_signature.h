// The header signature step: an RSA signature over the header, with the
// program's own key or a title's key that a certificate vouches for.
#pragma once

#include <cstdint>
#include <span>

constexpr std::size_t kCertificateSize = 0x180;

// Signs the header of the ROM file in place.  With the define CERTIFICATE the
// certificate file is checked, copied into the header, and the key file named
// by CERT_PRIV_KEY signs.
bool SignHeader(const char* romPath);

// True when the certificate carries the magic word and the game code and its
// signature block is exactly the one the certificate authority key makes over
// its first 0x100 bytes.  Explains a refusal in the trace only.
bool CheckCertificate(std::span<const std::uint8_t, kCertificateSize> certificate,
                      std::span<const std::uint8_t> caKeyDer, const std::uint8_t* gameCode);
