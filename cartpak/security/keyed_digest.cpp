// HMAC-SHA1 kept open across pieces.  The key schedule is computed once per
// object and reused for every message, which matters for the digest tables:
// one message per block of an image of hundreds of megabytes.
#include "security/keyed_digest.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include "base/memory.h"

struct KeyedDigest::Impl {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
};

KeyedDigest::KeyedDigest(const std::uint8_t* key, std::size_t keyLength) : impl_(new Impl) {
  impl_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  impl_->ctx = impl_->mac ? EVP_MAC_CTX_new(impl_->mac) : nullptr;
  char digestName[] = "SHA1";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  if (!impl_->ctx || !EVP_MAC_init(impl_->ctx, key, keyLength, params)) OutOfMemory();
}

KeyedDigest::~KeyedDigest() {
  EVP_MAC_CTX_free(impl_->ctx);
  EVP_MAC_free(impl_->mac);
  delete impl_;
}

void KeyedDigest::Begin() {
  // A null key restarts the message under the key given at construction.
  if (!EVP_MAC_init(impl_->ctx, nullptr, 0, nullptr)) OutOfMemory();
}

void KeyedDigest::Add(const void* bytes, std::size_t count) {
  if (count > 0) EVP_MAC_update(impl_->ctx, static_cast<const unsigned char*>(bytes), count);
}

Digest KeyedDigest::End() {
  Digest digest{};
  std::size_t length = 0;
  EVP_MAC_final(impl_->ctx, digest.data(), &length, digest.size());
  return digest;
}

Digest KeyedDigest::Of(const void* bytes, std::size_t count) {
  Begin();
  Add(bytes, count);
  return End();
}
