// SHA-1, HMAC-SHA1 and the byte-reversed AES counter mode, on libcrypto.
//
// The handheld's AES engine works on byte-reversed blocks: its key, counter
// and data are all little-endian 128-bit values.  Reversing each data block,
// running standard big-endian counter mode and reversing back gives exactly
// that, with the data encrypted in place and no key stream buffer.
#include "base/crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <memory>

#include "base/memory.h"

namespace {
void ReverseEachBlock(std::uint8_t* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; i += kAesBlockSize) std::reverse(bytes + i, bytes + i + kAesBlockSize);
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
}  // namespace

Digest Sha1(const void* bytes, std::size_t length) {
  Digest digest{};
  EVP_Digest(bytes, length, digest.data(), nullptr, EVP_sha1(), nullptr);
  return digest;
}

Digest HmacSha1(const void* key, std::size_t keyLength, const void* bytes, std::size_t length) {
  // libcrypto reads a null key as "keep the previous one"; an empty key must
  // still be a real (empty) key.
  static const std::uint8_t kNoKey = 0;
  Digest digest{};
  HMAC(EVP_sha1(), keyLength ? key : &kNoKey, static_cast<int>(keyLength),
       static_cast<const unsigned char*>(bytes), length, digest.data(), nullptr);
  return digest;
}

bool AesCtrReversed(const std::uint8_t* key16, const std::uint8_t* counter16, std::uint8_t* bytes,
                    std::size_t length) {
  if (length == 0 || length % kAesBlockSize || length > kAesMaxLength) return false;
  std::uint8_t key[kAesKeySize], counter[kAesBlockSize];
  std::reverse_copy(key16, key16 + kAesKeySize, key);
  std::reverse_copy(counter16, counter16 + kAesBlockSize, counter);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) OutOfMemory();
  ReverseEachBlock(bytes, length);
  int written = 0;
  bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_128_ctr(), nullptr, key, counter) &&
            EVP_EncryptUpdate(context.get(), bytes, &written, bytes, static_cast<int>(length));
  ReverseEachBlock(bytes, length);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}
