// RSA-1024 over a bare SHA-1 digest, and the shape check of a private key.
//
// Only the modulus and one exponent of a key are ever used, so the keys are
// taken apart with the small DER reader rather than loaded as full key
// objects; libcrypto does the big-number arithmetic.  The failure texts go to
// standard output unprefixed because the calling step prints its own error
// after them.
#include <openssl/bn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/crypto.h"
#include "base/der_reader.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {
// RsaSignDigest prints this both for a key it cannot take apart and for a modular power that
// fails, so one text covers both cases.
constexpr const char* kPrivateKeyUnreadable = "RSA PrivKey Param get failed.\n";
constexpr const char* kNoKeyReadable = "RSA PublicKey/PrivateKey Param get failed.\n";
constexpr const char* kResultTooLong = "len = %d\n";

constexpr unsigned long kPublicExponent = 65537;
// The smallest type 1 padding: 00 01, eight FF bytes and the closing 00.
constexpr std::size_t kMinPadding = 11;
// The limit just reaches the separator of a Type1Block. The recovered number has lost its leading
// 00, so 01 is at index 0, the 105 FF bytes at 1 to 105 and the zero at 106, the last index
// scanned.
constexpr std::size_t kDigestZeroScan = 107;  // the first zero must lie within these bytes
static_assert(kRsaBlockSize - kDigestLength >= kMinPadding, "a digest must leave room for the padding");

// Private key fields, in their order in the sequence.
enum PrivateKeyField { kVersion, kModulus, kPublicExp, kPrivateExp, kPrime1, kPrime2, kExp1, kExp2, kCoefficient,
                       // Stands last so that its value is the number of fields, nine.
                       // PrivateKeyFields and CheckPrivateKeyFormat count with it, so a new field
                       // must go before it.
                       kPrivateKeyFields };

// The shape a configured private key must have.
constexpr std::size_t kMaxKeyEncodedLength = 640;
constexpr std::size_t kVersionLength = 1;
// DER puts a zero byte before a number whose top bit is set, so a full 1024-bit number takes 129
// bytes; 127 allows for a number that happens to be shorter.
constexpr std::size_t kModulusLengths[] = {127, 128, 129};
constexpr std::size_t kPrimeLengths[] = {63, 64, 65};
constexpr std::uint8_t kExponentStart[] = {0x01, 0x00, 0x01};
constexpr std::uint8_t kRsaEncryptionOid[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};

using Bytes = std::span<const std::uint8_t>;

// The number is wiped before it is freed, because the private exponent is held in a Bignum too.
struct BignumFree {
  void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
struct BignumContextFree {
  void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

// Bytes are read as an unsigned big-endian number, so the leading zero of a DER INTEGER changes
// nothing, and no bytes at all give zero. Callers use the result without a null check.
Bignum ToBignum(Bytes bytes) {
  Bignum n(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!n) OutOfMemory();
  return n;
}

// base^exponent mod modulus as big-endian bytes without leading zeros; false
// for a zero modulus.
bool ModExp(Bytes base, const BIGNUM* exponent, Bytes modulus, std::vector<std::uint8_t>& result) {
  Bignum b = ToBignum(base), m = ToBignum(modulus), r(BN_new());
  std::unique_ptr<BN_CTX, BignumContextFree> context(BN_CTX_new());
  if (!r || !context) OutOfMemory();
  // The zero test comes first so that BN_mod_exp never divides by zero; any failure of BN_mod_exp
  // itself also returns false.
  if (BN_is_zero(m.get()) || !BN_mod_exp(r.get(), b.get(), exponent, m.get(), context.get())) return false;
  // BN_num_bytes counts only significant bytes: a 128-byte block that starts with 00 comes back as
  // 127 bytes, and zero as an empty vector. Callers that need a fixed width must align it to the
  // right.
  result.assign(BN_num_bytes(r.get()), 0);
  BN_bn2bin(r.get(), result.data());
  return true;
}

// Indexes of the elements directly inside elements[parent].
std::vector<std::size_t> Children(const std::vector<DerElement>& elements, std::size_t parent) {
  std::vector<std::size_t> children;
  // Elements are listed parent first, so the walk ends at the first one that is no deeper than the
  // parent. With depths 0, 1, 2, 1 and parent 0 the result is 1 and 3; the grandchild at 2 is
  // passed over.
  for (std::size_t i = parent + 1; i < elements.size() && elements[i].depth > elements[parent].depth; i++)
    if (elements[i].depth == elements[parent].depth + 1) children.push_back(i);
  return children;
}

bool IsSequence(const std::vector<DerElement>& elements, std::size_t i) {
  return elements[i].tag == kDerSequence && elements[i].constructed;
}

// The nine INTEGER contents of an RSAPrivateKey.
bool PrivateKeyFields(Bytes der, std::vector<Bytes>& fields) {
  std::vector<DerElement> elements;
  // Element 0 is read straight after a successful ReadDerElements, which relies on success meaning
  // at least one element.
  if (!ReadDerElements(der, elements) || !IsSequence(elements, 0)) return false;
  std::vector<std::size_t> children = Children(elements, 0);
  // Elements after the ninth are ignored here, while CheckPrivateKeyFormat demands exactly nine. A
  // SubjectPublicKeyInfo has two children and fails at this point.
  if (children.size() < kPrivateKeyFields) return false;
  fields.clear();
  for (std::size_t i = 0; i < kPrivateKeyFields; i++) {
    if (elements[children[i]].tag != kDerInteger) return false;
    // The stored spans point into der, so the key bytes must outlive fields.
    fields.push_back(DerContents(der, elements[children[i]]));
  }
  return true;
}

bool IsRsaAlgorithm(Bytes der, const std::vector<DerElement>& elements, std::size_t algorithm) {
  std::vector<std::size_t> parts = Children(elements, algorithm);
  return IsSequence(elements, algorithm) && !parts.empty() && elements[parts[0]].tag == kDerObjectId &&
         std::ranges::equal(DerContents(der, elements[parts[0]]), Bytes(kRsaEncryptionOid));
}

// The modulus of the RSAPublicKey inside a SubjectPublicKeyInfo.
bool PublicKeyModulus(Bytes der, Bytes& modulus) {
  std::vector<DerElement> elements;
  if (!ReadDerElements(der, elements) || !IsSequence(elements, 0)) return false;
  std::vector<std::size_t> info = Children(elements, 0);
  if (info.size() != 2 || !IsRsaAlgorithm(der, elements, info[0]) || elements[info[1]].tag != kDerBitString)
    return false;
  Bytes bits = DerContents(der, elements[info[1]]);
  if (bits.empty() || bits[0] != 0) return false;  // a key is whole bytes: no unused bits
  // The first byte of a BIT STRING counts its unused bits; what follows is a DER document of its
  // own, read into a separate element list.
  Bytes rsaKey = bits.subspan(1);
  std::vector<DerElement> keyElements;
  if (!ReadDerElements(rsaKey, keyElements) || !IsSequence(keyElements, 0)) return false;
  std::vector<std::size_t> numbers = Children(keyElements, 0);
  if (numbers.size() != 2 || keyElements[numbers[0]].tag != kDerInteger) return false;
  // Contents must be taken from rsaKey, the bytes keyElements was read from, not from der. The
  // span still points into the caller's key.
  modulus = DerContents(rsaKey, keyElements[numbers[0]]);
  return true;
}

// The order of the two attempts cannot change the answer: the public form needs exactly two
// children in the outer sequence, the private form at least nine.
bool AnyKeyModulus(Bytes der, Bytes& modulus) {
  if (PublicKeyModulus(der, modulus)) return true;
  std::vector<Bytes> fields;
  if (!PrivateKeyFields(der, fields)) return false;
  modulus = fields[kModulus];
  return true;
}

template <std::size_t N>
bool LengthIsOneOf(Bytes contents, const std::size_t (&lengths)[N]) {
  return std::ranges::find(lengths, contents.size()) != std::end(lengths);
}
}  // namespace

// With 128-byte blocks and a 20-byte digest, the FF bytes fill 2 to 106, the separator is at 107
// and the digest takes 108 to 127. The leading 00 keeps the block below a modulus whose first of
// 128 bytes is not zero.
RsaBlock Type1Block(const Digest& digest) {
  RsaBlock block;
  block.fill(0xFF);
  block[0] = 0x00;
  block[1] = 0x01;
  block[kRsaBlockSize - kDigestLength - 1] = 0x00;
  std::copy(digest.begin(), digest.end(), block.end() - kDigestLength);
  return block;
}

bool RsaSignDigest(Bytes privateKeyDer, const Digest& digest, RsaBlock& signature) {
  std::vector<Bytes> fields;
  std::vector<std::uint8_t> s;
  if (!PrivateKeyFields(privateKeyDer, fields)) return std::printf("%s", kPrivateKeyUnreadable), false;
  Bignum d = ToBignum(fields[kPrivateExp]);
  // Makes BN_mod_exp take its constant-time path for the secret exponent, so the flag must be set
  // before ModExp runs.
  BN_set_flags(d.get(), BN_FLG_CONSTTIME);
  RsaBlock block = Type1Block(digest);
  if (!ModExp(block, d.get(), fields[kModulus], s)) return std::printf("%s", kPrivateKeyUnreadable), false;
  if (s.size() > kRsaBlockSize) return std::printf(kResultTooLong, static_cast<int>(s.size())), false;
  // ModExp drops leading zeros, so the signature is filled up on the left: a 127-byte result goes
  // to bytes 1 to 127 behind a zero.
  signature.fill(0);
  std::copy(s.begin(), s.end(), signature.end() - s.size());
  return true;
}

bool RsaRecoverDigest(Bytes keyDer, std::span<const std::uint8_t, kRsaBlockSize> signature, Digest& digest) {
  Bytes modulus;
  if (!AnyKeyModulus(keyDer, modulus)) return std::printf("%s", kNoKeyReadable), false;
  Bignum e(BN_new());
  if (!e || !BN_set_word(e.get(), kPublicExponent)) OutOfMemory();
  std::vector<std::uint8_t> m;
  if (!ModExp(signature, e.get(), modulus, m)) return std::printf("%s", kNoKeyReadable), false;
  if (m.size() > kRsaBlockSize) return std::printf(kResultTooLong, static_cast<int>(m.size())), false;
  auto scanEnd = m.begin() + std::min(m.size(), kDigestZeroScan);
  auto zero = std::find(m.begin(), scanEnd, 0);
  // The zero and the whole digest must still fit: a zero at index 106 of 127 bytes leaves 21, just
  // enough. This failure prints nothing, unlike the ones above.
  if (zero == scanEnd || static_cast<std::size_t>(m.end() - zero) <= kDigestLength) return false;
  std::copy_n(zero + 1, kDigestLength, digest.begin());
  return true;
}

// Does the same arithmetic as RsaRecoverDigest but prints nothing and hands back the whole block,
// with its leading zeros restored, in the layout of Type1Block. On failure block is left as it
// was.
bool RsaRecoverBlock(Bytes keyDer, std::span<const std::uint8_t, kRsaBlockSize> signature, RsaBlock& block) {
  Bytes modulus;
  if (!AnyKeyModulus(keyDer, modulus)) return false;
  Bignum e(BN_new());
  if (!e || !BN_set_word(e.get(), kPublicExponent)) OutOfMemory();
  std::vector<std::uint8_t> m;
  if (!ModExp(signature, e.get(), modulus, m) || m.size() > kRsaBlockSize) return false;
  block.fill(0);
  std::copy(m.begin(), m.end(), block.end() - m.size());
  return true;
}

bool IsRsaPublicKey(Bytes keyDer) {
  Bytes modulus;
  return PublicKeyModulus(keyDer, modulus);
}

bool CheckPrivateKeyFormat(Diagnostics& diag, Bytes der) {
  std::vector<DerElement> elements;
  if (!ReadDerElements(der, elements)) return false;
  trace(diag, "file length: %zx\n", elements[0].encodedLength());
  if (elements[0].encodedLength() > kMaxKeyEncodedLength) return false;
  if (elements.size() != kPrivateKeyFields + 1 || elements[0].tag != kDerSequence) return false;
  std::vector<Bytes> fields;
  for (std::size_t i = 1; i < elements.size(); i++) {
    if (elements[i].tag != kDerInteger) return false;
    fields.push_back(DerContents(der, elements[i]));
  }
  if (fields[kVersion].size() != kVersionLength) return false;
  if (!LengthIsOneOf(fields[kModulus], kModulusLengths) || !LengthIsOneOf(fields[kPrivateExp], kModulusLengths))
    return false;
  if (fields[kPublicExp].size() < sizeof kExponentStart ||
      !std::equal(std::begin(kExponentStart), std::end(kExponentStart), fields[kPublicExp].begin()))
    return false;
  for (int field : {kPrime1, kPrime2, kExp1, kExp2, kCoefficient})
    if (!LengthIsOneOf(fields[field], kPrimeLengths)) return false;
  return true;
}
