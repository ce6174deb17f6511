// The header signature step, second of the finishing steps.  It signs header
// bytes 0x000-0xDFF, which hold the digests the digest step has just written,
// and stores the signature at 0xF80.  A title may bring its own key with a
// certificate for it; the certificate sits at 0xE00, outside the signed bytes.
//
// A certificate is accepted only when its whole recovered signature block is
// the padded block a signature over its digest would hold: checking only where
// the digest starts would let blocks with arbitrary padding through, which a
// forger can produce without the authority's key.
#include "security/header_signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/checked_file.h"
#include "base/crypto.h"
#include "base/defines.h"
#include "base/file_helpers.h"
#include "base/memory.h"
#include "base/messages.h"
#include "format/header_fields.h"
#include "header/rom_header.h"
#include "security/finishing_image.h"
#include "security/keys.h"

namespace {
constexpr const char* kMsgRead = "file read error. %s\n";
constexpr const char* kMsgCertShort = "Certificate file '%s' is shorter than %d bytes";
constexpr const char* kMsgKeyFormat = "Cert PrivateKey format error.\n";
constexpr const char* kMsgSignature = "signature calculation failed.";

constexpr std::uint32_t kCertMagic = 0x54524543;  // "CERT"
constexpr std::size_t kCertGameCode = 0x00C;
constexpr std::size_t kCertSigned = 0x100;
constexpr std::size_t kSignedHeaderBytes = 0xE00;
constexpr unsigned long kPublicExponent = 65537;

// signature^65537 mod n as 128 big-endian bytes, n being the modulus of the
// authority's SubjectPublicKeyInfo.
bool RecoverBlock(std::span<const std::uint8_t> keyDer, std::span<const std::uint8_t> signature,
                  RsaBlock& block) {
  const unsigned char* cursor = keyDer.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, long(keyDer.size()));
  BIGNUM* n = nullptr;
  if (!key || !EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n)) {
    EVP_PKEY_free(key);
    return false;
  }
  BIGNUM* s = BN_bin2bn(signature.data(), int(signature.size()), nullptr);
  BIGNUM* e = BN_new();
  BIGNUM* m = BN_new();
  BN_CTX* context = BN_CTX_new();
  if (!s || !e || !m || !context || !BN_set_word(e, kPublicExponent)) OutOfMemory();
  bool ok = !BN_is_zero(n) && BN_mod_exp(m, s, e, n, context) &&
            BN_bn2binpad(m, block.data(), int(block.size())) == int(block.size());
  BN_CTX_free(context);
  BN_free(m);
  BN_free(e);
  BN_free(s);
  BN_free(n);
  EVP_PKEY_free(key);
  return ok;
}
}  // namespace

bool CheckCertificate(Diagnostics& diag, std::span<const std::uint8_t, kCertificateSize> certificate,
                      std::span<const std::uint8_t> caKeyDer, const std::uint8_t* gameCode) {
  std::uint32_t magic = LoadLe32(certificate.data());
  trace(diag, "magicNumber : 0x%08x  0x%08x\n", magic, kCertMagic);
  if (magic != kCertMagic) return trace(diag, "Certificate NG : MagicNumber disagreement.\n"), false;
  if (std::memcmp(certificate.data() + kCertGameCode, gameCode, 4) != 0)
    return trace(diag, "Certificate NG : GameCode disagreement.\n"), false;
  auto signature = certificate.subspan<kCertSigned, kRsaBlockSize>();
  RsaBlock block;
  if (!RecoverBlock(caKeyDer, signature, block))
    return trace(diag, "Certificate NG : signature decode failed.\n"), false;
  if (block != Type1Block(Sha1(certificate.data(), kCertSigned)))
    return trace(diag, "Certificate NG : signature check failed.\n"), false;
  trace(diag, "Certificate check succeeded.\n");
  return true;
}

namespace {
// The key that signs: the program's own, or the certificate's title key.
bool ChooseSigningKey(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, std::uint8_t* header,
                      std::vector<std::uint8_t>& key) {
  std::optional<std::string> certPath = defines.Lookup("CERTIFICATE");
  if (!certPath) return LoadKey(diag, settingsDir, defines, KeySetting::Signing, key);
  std::vector<std::uint8_t> caKey;
  if (!LoadKey(diag, settingsDir, defines, KeySetting::CertificateAuthority, caKey)) return false;
  std::vector<std::uint8_t> cert;
  long long size = ReadWholeFile(diag, certPath->c_str(), cert);
  if (size < 0) return error(diag, kMsgRead, certPath->c_str());
  if (size < static_cast<long long>(kCertificateSize))
    return error(diag, kMsgCertShort, certPath->c_str(), int(kCertificateSize));
  std::span<const std::uint8_t, kCertificateSize> certificate(cert.data(), kCertificateSize);
  if (!CheckCertificate(diag, certificate, caKey, header + hdr::gameCode.offset)) return false;
  std::memcpy(header + hdr::certificate.offset, cert.data(), kCertificateSize);
  std::optional<std::string> keyPath = defines.Lookup("CERT_PRIV_KEY");
  long long keySize = keyPath ? ReadWholeFile(diag, keyPath->c_str(), key) : -1;
  if (keySize < 0) return error(diag, kMsgRead, keyPath ? keyPath->c_str() : NameOrStar(nullptr));
  key.resize(std::size_t(keySize));
  if (!CheckPrivateKeyFormat(diag, key)) return error(diag, kMsgKeyFormat);
  return true;
}
}  // namespace

bool SignHeader(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, FinishedImage& image) {
  constexpr HeaderBit kSignedBits[] = {hdr::signedHeader};
  const FinishingStep begun = BeginFinishingStep(diag, image, kRomHeaderSize, kSignedBits);
  if (begun != FinishingStep::kRuns) return begun == FinishingStep::kSkipped;
  RomHeaderImage& header = image.header;
  std::vector<std::uint8_t> key;
  if (!ChooseSigningKey(diag, settingsDir, defines, header.bytes.data(), key)) return false;
  // The CRC lies inside the signed bytes, so it is brought up to date first;
  // after the digest step it already is, and this changes nothing.
  UpdateHeaderCrc(header);
  RsaBlock signature;
  if (!RsaSignDigest(key, Sha1(header.bytes.data(), kSignedHeaderBytes), signature))
    return error(diag, kMsgSignature);
  header.setBytes(hdr::headerSignature, signature.data(), signature.size());
  return true;
}
