// The cryptographic primitives of the extended-platform steps: SHA-1,
// HMAC-SHA1, RSA-1024 over a bare digest, the private key shape check and the
// byte-reversed AES-128 counter mode of the module encryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/diagnostics.h"

constexpr std::size_t kDigestLength = 20;
constexpr std::size_t kRsaBlockSize = 128;
constexpr std::size_t kAesKeySize = 16;
constexpr std::size_t kAesBlockSize = 16;
constexpr std::size_t kAesMaxLength = 0xFFFF00;

using Digest = std::array<std::uint8_t, kDigestLength>;
using RsaBlock = std::array<std::uint8_t, kRsaBlockSize>;

Digest Sha1(const void* bytes, std::size_t length);
// HMAC with SHA-1; a key longer than the 64-byte block is first replaced by its digest.
Digest HmacSha1(const void* key, std::size_t keyLength, const void* bytes, std::size_t length);

// HMAC-SHA1 under one key for many messages, each fed in pieces: the same
// digests as HmacSha1, with the key's part of the work done once.  One
// context serves one thread at a time.
class HmacSha1Context {
 public:
  HmacSha1Context(const void* key, std::size_t keyLength);
  HmacSha1Context(const HmacSha1Context&) = delete;
  HmacSha1Context& operator=(const HmacSha1Context&) = delete;
  ~HmacSha1Context();

  // Drops the message begun and starts a new one (End starts one too).
  void Begin();
  void Add(const void* bytes, std::size_t length);
  Digest End();
  // Begin, Add, End in one call.
  Digest Of(const void* bytes, std::size_t length);

 private:
  struct States;
  std::unique_ptr<States> states_;
};

// The block a signature over the digest carries: 0x00 0x01, 0xFF padding,
// 0x00, then the digest.
RsaBlock Type1Block(const Digest& digest);

// Signs the bare digest (type-1 padding, no DigestInfo) with the modulus and
// private exponent of a DER RSAPrivateKey.  Prints its own reason to standard
// output on failure.
bool RsaSignDigest(std::span<const std::uint8_t> privateKeyDer, const Digest& digest, RsaBlock& signature);

// The digest carried by a signature, using the modulus of a DER
// SubjectPublicKeyInfo or, failing that, of a DER RSAPrivateKey; the public
// exponent is always 65537.
bool RsaRecoverDigest(std::span<const std::uint8_t> keyDer, std::span<const std::uint8_t, kRsaBlockSize> signature,
                      Digest& digest);

// The whole block a signature carries (signature^65537 mod n as 128
// big-endian bytes), with the modulus of either key form; false without a
// message when the key cannot be read.  A strict check compares it with
// Type1Block of the expected digest.
bool RsaRecoverBlock(std::span<const std::uint8_t> keyDer, std::span<const std::uint8_t, kRsaBlockSize> signature,
                     RsaBlock& block);

// True when the bytes are a DER SubjectPublicKeyInfo holding an RSA key.
bool IsRsaPublicKey(std::span<const std::uint8_t> keyDer);

// True when a DER RSAPrivateKey has the shape of a 1024-bit key with exponent
// 65537 and nothing else in it.
bool CheckPrivateKeyFormat(Diagnostics& diag, std::span<const std::uint8_t> privateKeyDer);

// Encrypts (or decrypts) in place: AES-128 in counter mode with the key, the
// counter and each 16-byte block taken in reversed byte order.  The length
// must be a positive multiple of 16, at most kAesMaxLength; otherwise nothing
// is changed and the result is false.
bool AesCtrReversed(const std::uint8_t* key16, const std::uint8_t* counter16, std::uint8_t* bytes,
                    std::size_t length);
