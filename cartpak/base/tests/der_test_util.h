// Builders of small DER documents for the key tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

using ByteVector = std::vector<std::uint8_t>;

inline ByteVector DerTlv(std::uint8_t tag, const ByteVector& contents) {
  ByteVector out{tag};
  std::size_t n = contents.size();
  if (n < 0x80) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n < 0x100) {
    out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
  } else {
    out.insert(out.end(), {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}

inline ByteVector DerSequence(std::initializer_list<ByteVector> parts) {
  ByteVector contents;
  for (const ByteVector& part : parts) contents.insert(contents.end(), part.begin(), part.end());
  return DerTlv(0x30, contents);
}

// An INTEGER of `length` content bytes (0x55 filler), or with the given contents.
inline ByteVector DerInteger(std::size_t length) { return DerTlv(0x02, ByteVector(length, 0x55)); }
inline ByteVector DerInteger(const ByteVector& contents) { return DerTlv(0x02, contents); }

// An RSAPrivateKey of the given content lengths: version, modulus, public
// exponent (given), private exponent, then the five CRT numbers.
inline ByteVector PrivateKeyShape(std::size_t modulus, const ByteVector& exponent, std::size_t privateExponent,
                                  std::size_t crt, std::size_t version = 1) {
  return DerSequence({DerInteger(version), DerInteger(modulus), DerInteger(exponent), DerInteger(privateExponent),
                      DerInteger(crt), DerInteger(crt), DerInteger(crt), DerInteger(crt), DerInteger(crt)});
}
