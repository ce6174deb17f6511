// HMAC-SHA1 with the key's states made once.  An HMAC is
// SHA-1(K ^ opad || SHA-1(K ^ ipad || message)), and the first 64-byte block
// of both hashes depends on the key alone, so the hash states after those
// blocks are kept and every message starts from copies of them.
//
// The digest tables hash one 1 KiB block after another, hundreds of thousands
// per image, so what surrounds the hashing matters: libcrypto's EVP contexts
// allocate, copy and free a context twice per message and dispatch every call
// through a provider.  Its plain SHA-1 state is a small struct that copies for
// nothing and goes straight to the same block function, hence the older
// interface here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

#include "base/crypto.h"

struct HmacSha1Context::States {
  SHA_CTX inner;    // after K ^ ipad
  SHA_CTX outer;    // after K ^ opad
  SHA_CTX message;  // the message being hashed
};

namespace {
constexpr std::uint8_t kInnerPad = 0x36, kOuterPad = 0x5C;

void StartPadded(SHA_CTX& state, const std::uint8_t* keyBlock, std::uint8_t pad) {
  std::uint8_t padded[SHA_CBLOCK];
  for (int i = 0; i < SHA_CBLOCK; ++i) padded[i] = keyBlock[i] ^ pad;
  SHA1_Init(&state);
  SHA1_Update(&state, padded, sizeof padded);
  OPENSSL_cleanse(padded, sizeof padded);
}
}  // namespace

HmacSha1Context::HmacSha1Context(const void* key, std::size_t keyLength) : states_(std::make_unique<States>()) {
  std::uint8_t keyBlock[SHA_CBLOCK] = {};
  if (keyLength > SHA_CBLOCK) {
    const Digest hashed = Sha1(key, keyLength);
    std::memcpy(keyBlock, hashed.data(), hashed.size());
  } else if (keyLength > 0) {
    std::memcpy(keyBlock, key, keyLength);
  }
  StartPadded(states_->inner, keyBlock, kInnerPad);
  StartPadded(states_->outer, keyBlock, kOuterPad);
  OPENSSL_cleanse(keyBlock, sizeof keyBlock);
  Begin();
}

HmacSha1Context::~HmacSha1Context() { OPENSSL_cleanse(states_.get(), sizeof(States)); }

void HmacSha1Context::Begin() { states_->message = states_->inner; }

void HmacSha1Context::Add(const void* bytes, std::size_t length) {
  if (length > 0) SHA1_Update(&states_->message, bytes, length);
}

Digest HmacSha1Context::End() {
  Digest inner, digest;
  SHA1_Final(inner.data(), &states_->message);
  SHA_CTX outer = states_->outer;
  SHA1_Update(&outer, inner.data(), inner.size());
  SHA1_Final(digest.data(), &outer);
  Begin();
  return digest;
}

Digest HmacSha1Context::Of(const void* bytes, std::size_t length) {
  Begin();
  Add(bytes, length);
  return End();
}
