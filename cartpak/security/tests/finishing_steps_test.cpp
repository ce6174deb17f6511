// The finishing steps on a small finished image: the digest step against an
// independent recomputation, the header signature with the program's key and
// with a certificate, and module encryption in place.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "base/messages.h"
#include "base/bytes.h"
#include "base/crypto.h"
#include "base/defines.h"
#include "base/run_settings.h"
#include "digest/digest_tables.h"
#include "security/digest_step.h"
#include "security/header_signature.h"
#include "security/module_encryption.h"
#include "tests/fixtures/synthetic_image.h"
#include "tests/temp_dir.h"

namespace {
constexpr unsigned kThreads = 3;

namespace syn = synthetic;

const std::string kSettings = CARTPAK_SETTINGS_SOURCE_DIR;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::span<const std::uint8_t> Span(const std::string& bytes, std::size_t offset, std::size_t count) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()) + offset, count};
}

std::string Str(const Digest& digest) { return std::string(digest.begin(), digest.end()); }

class FinishingSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    defines.Define(diag, ("CARTPAK_DIGEST_KEY=" + kSettings + "/digest_key.bin").c_str());
    defines.Define(diag, ("CARTPAK_SIGNING_KEY=" + kSettings + "/signing_key.der").c_str());
    defines.Define(diag, ("CARTPAK_CA_KEY=" + kSettings + "/ca_key.der").c_str());
    key = ReadAll(kSettings + "/digest_key.bin");
  }

  std::string Hmac(const std::string& bytes, std::size_t offset, std::size_t count) const {
    return Str(HmacSha1(key.data(), key.size(), bytes.data() + offset, count));
  }
  void Put(const std::string& image) const { dir.Write("rom.srl", image); }
  std::string Rom() const { return dir.Read("rom.srl"); }
  std::string RomPath() const { return dir.Path("rom.srl"); }
  // Runs a finishing step on rom.srl as the phases do: the image opened once,
  // its header written back after the step.
  template <typename Step>
  bool OnImage(Step step) {
    FinishedImage image;
    return OpenFinishedImage(diag, RomPath().c_str(), image) && step(image) && CloseFinishedImage(diag, image);
  }

  // The digest1 table of an image, block by block, with its zero filler.
  std::string ExpectedTable1(const std::string& image, std::uint32_t mrdSize = syn::kMrdSize) const {
    std::string table;
    for (std::uint32_t at = syn::kArm9; at < syn::kArm9 + mrdSize; at += syn::kBlock)
      table += Hmac(image, at, syn::kBlock);
    for (std::uint32_t at = syn::kZeb; at < syn::kZeb + syn::kZebSize; at += syn::kBlock)
      table += Hmac(image, at, syn::kBlock);
    return table + std::string(syn::kTable1Size - table.size(), '\0');
  }
  // The digest of each of `groups` groups, then zeros up to the table's size.
  std::string ExpectedTable2(const std::string& table1, std::size_t groups = syn::kTable2Size / 20) const {
    std::string table;
    for (std::size_t at = 0; at < groups * 20 * syn::kGroup; at += 20 * syn::kGroup)
      table += Hmac(table1, at, 20 * syn::kGroup);
    return table + std::string(syn::kTable2Size - table.size(), '\0');
  }

  TempDir dir;
  std::string key;
  CapturedDiagnostics diag;  // the steps' messages
  DefineTable defines;       // the run's, naming the keys of the source tree
};

TEST_F(FinishingSteps, DigestStepMatchesAnIndependentRecomputation) {
  const std::string image = syn::Image();
  Put(image);
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, true, kThreads); }));
  const std::string rom = Rom();
  const std::string table1 = ExpectedTable1(image), table2 = ExpectedTable2(table1);
  EXPECT_EQ(rom.substr(syn::kTable1, syn::kTable1Size), table1);
  EXPECT_EQ(rom.substr(syn::kTable2, syn::kTable2Size), table2);
  EXPECT_EQ(rom.substr(hdr::digest2TableDigest.offset, 20), Hmac(table2, 0, table2.size()));
  EXPECT_EQ(rom.substr(hdr::arm9StaticDigest.offset, 20), Hmac(image, syn::kArm9, syn::kArm9Size));
  EXPECT_EQ(rom.substr(hdr::arm9StaticTailDigest.offset, 20), Hmac(image, syn::kArm9 + 0x4000, syn::kArm9Size - 0x4000));
  EXPECT_EQ(rom.substr(hdr::arm7StaticDigest.offset, 20), Hmac(image, syn::kArm7, syn::kArm7Size));
  EXPECT_EQ(rom.substr(hdr::arm9iStaticDigest.offset, 20), Hmac(image, syn::kArm9i, syn::kArm9iSize));
  EXPECT_EQ(rom.substr(hdr::arm7iStaticDigest.offset, 20), Hmac(image, syn::kArm7i, syn::kArm7iSize));
  EXPECT_EQ(rom.substr(hdr::bannerDigest.offset, 20), image.substr(hdr::bannerDigest.offset, 20));  // no banner
  EXPECT_EQ(LoadLe16(Span(rom, hdr::headerCrc.offset, 2).data()), CrcOf(rom, 0, kHeaderCrcCovered));
  EXPECT_EQ(rom.substr(0x3B8), image.substr(0x3B8, syn::kTable1 - 0x3B8) + table1 +
                                   image.substr(syn::kTable1 + syn::kTable1Size, syn::kTable2 - syn::kTable1 - syn::kTable1Size) +
                                   table2 + image.substr(syn::kTable2 + syn::kTable2Size));
}

// 17 + 7 = 24 digest1 entries fill six groups of four exactly: no seventh,
// partial group gets a digest2 entry.
TEST_F(FinishingSteps, EntriesFillingTheLastGroupGiveNoExtraDigest2Entry) {
  constexpr std::uint32_t kMrdSize = syn::kMrdSize - 2 * syn::kBlock, kEntries = 24;
  std::string image = syn::Image();
  PutWord(image, hdr::mrdDigestAreaSize.offset, kMrdSize);
  image.replace(syn::kTable1 + 20 * kEntries, 20 * (syn::kEntries - kEntries),
                std::string(20 * (syn::kEntries - kEntries), '\0'));
  Put(image);
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, true, kThreads); }));
  const std::string rom = Rom();
  const std::string table1 = ExpectedTable1(image, kMrdSize), table2 = ExpectedTable2(table1, 6);
  EXPECT_EQ(rom.substr(syn::kTable1, syn::kTable1Size), table1);
  EXPECT_EQ(rom.substr(syn::kTable2, syn::kTable2Size), table2);
  EXPECT_EQ(rom.substr(hdr::digest2TableDigest.offset, 20), Hmac(table2, 0, table2.size()));
}

// Without the build flag, blocks touching an encrypted module keep the entries
// made while it was plain, including the block that ends where the area begins.
TEST_F(FinishingSteps, ModifyModeKeepsTheEntriesOfEncryptedBlocks) {
  std::string image = syn::Image();
  PutWord(image, hdr::encArea1Offset.offset, syn::kZeb + 0x400);
  PutWord(image, hdr::encArea1Size.offset, 0x400);
  const std::string marker(20, '\x11');
  const std::size_t kept[] = {19, 20};  // the Zeb area's first two blocks
  for (std::size_t k : kept) image.replace(syn::kTable1 + 20 * k, 20, marker);
  Put(image);
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, false, kThreads); }));
  std::string table1 = ExpectedTable1(image);
  for (std::size_t k : kept) table1.replace(20 * k, 20, marker);
  const std::string rom = Rom();
  EXPECT_EQ(rom.substr(syn::kTable1, syn::kTable1Size), table1);
  EXPECT_EQ(rom.substr(syn::kTable2, syn::kTable2Size), ExpectedTable2(table1));
  EXPECT_EQ(rom.substr(hdr::arm9StaticDigest.offset, 20), image.substr(hdr::arm9StaticDigest.offset, 20));
}

// Modify mode renews only what a rewritten range reaches; on an image whose
// tables describe it, that gives the bytes of the whole rebuild.  The ranges:
// inside one block, across blocks and a group boundary, the last MRD block,
// the Zeb area's first blocks (one touching an encrypted module, whose entry
// stays), a gap outside both areas, and empty.
TEST_F(FinishingSteps, RenewingTheRewrittenBlocksGivesTheWholeRebuild) {
  const DigestRange ranges[] = {{syn::kFiles[1].start, syn::kFiles[1].size},
                                {syn::kArm9 + 0xF00, 0x1200},
                                {syn::kArm9 + syn::kMrdSize - 8, 8},
                                {syn::kZeb + 0x3F0, 0x20},
                                {syn::kTable1 + syn::kTable1Size, 0x40},
                                {syn::kArm7, 0}};
  std::string image = syn::Image();
  PutWord(image, hdr::encArea1Offset.offset, syn::kZeb + 0x400);
  PutWord(image, hdr::encArea1Size.offset, 0x400);
  Put(image);
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, false, kThreads); }));
  const std::string digested = Rom();
  int seed = 0;
  for (const DigestRange& range : ranges) {
    std::string changed = digested;
    for (std::uint64_t at = range.offset; at < range.end(); ++at) changed[at] = char(0x5B + 7 * seed++);
    Put(changed);
    ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, false, kThreads); }));
    const std::string rebuilt = Rom();
    Put(changed);
    ASSERT_TRUE(OnImage([&](FinishedImage& image) { return DigestStepAfterRewrite(diag, kSettings, defines, image, kThreads, range); }));
    EXPECT_TRUE(Rom() == rebuilt) << std::hex << range.offset << "+" << range.size;
  }
}

TEST_F(FinishingSteps, DigestStepFailsOnADamagedImageAndLeavesIt) {
  struct Case {
    std::uint32_t field, value;
    std::string message;
  } cases[] = {
      {hdr::mrdDigestAreaSize.offset, syn::kMrdSize - syn::kBlock, "Error: digest1Num failed.\n\n"},
      {hdr::digest1TableSize.offset, syn::kTable1Size - 20, "Error: ROM image '" + RomPath() + "' is damaged: digest1 table out of range\n"},
      {hdr::zebDigestAreaSize.offset, 0, "Error: Generate digest table failed.\n\n"},
      {hdr::digest1TableOffset.offset, 0xFFFFF000, "Error: ROM image '" + RomPath() + "' is damaged: digest1 table out of range\n"},
      {hdr::digest2TableSize.offset, 20, "Error: ROM image '" + RomPath() + "' is damaged: digest2 table out of range\n"},
      {hdr::digest1BlockSize.offset, 0, "Error: ROM image '" + RomPath() + "' is damaged: digest block size out of range\n"},
      {hdr::zebDigestAreaSize.offset, syn::kZebSize + syn::kBlock, "Error: digest1Num failed.\n\n"},
      {hdr::arm7iSize.offset, 0x10000, "Error: ROM image '" + RomPath() + "' is damaged: ARM7 static :  out of range\n"},
  };
  for (const Case& c : cases) {
    std::string image = syn::Image();
    PutWord(image, c.field, c.value);
    Put(image);
    diag.Take();
    EXPECT_FALSE(OnImage([&](FinishedImage& image) { return DigestStep(diag, kSettings, defines, image, true, kThreads); }));
    EXPECT_EQ(diag.Take(), c.message);
    EXPECT_EQ(Rom(), image) << c.message;
  }
}

// After a rewrite the count is taken at the plan's end; areas that disagree
// with the table by a block either way still fail as a full rebuild does.
TEST_F(FinishingSteps, RewriteStepFailsOnATableThatDisagreesWithTheAreas) {
  const std::uint32_t sizes[] = {syn::kMrdSize - syn::kBlock, syn::kMrdSize + syn::kBlock};
  const DigestRange range{syn::kFiles[1].start, syn::kFiles[1].size};
  for (std::uint32_t size : sizes) {
    std::string image = syn::Image();
    PutWord(image, hdr::mrdDigestAreaSize.offset, size);
    Put(image);
    diag.Take();
    EXPECT_FALSE(OnImage([&](FinishedImage& image) { return DigestStepAfterRewrite(diag, kSettings, defines, image, kThreads, range); }));
    EXPECT_EQ(diag.Take(), "Error: digest1Num failed.\n\n");
    EXPECT_EQ(Rom(), image) << size;
  }
}

// ---- Header signature ---------------------------------------------------------

struct KeyPair {
  std::string privateDer;  // RSAPrivateKey
  std::string publicDer;   // SubjectPublicKeyInfo
  EVP_PKEY* key = nullptr;
  explicit KeyPair(unsigned bits) : key(EVP_RSA_gen(bits)) {
    unsigned char* out = nullptr;
    int n = i2d_PrivateKey(key, &out);
    privateDer.assign(reinterpret_cast<char*>(out), n);
    OPENSSL_free(out);
    out = nullptr;
    n = i2d_PUBKEY(key, &out);
    publicDer.assign(reinterpret_cast<char*>(out), n);
    OPENSSL_free(out);
  }
  ~KeyPair() { EVP_PKEY_free(key); }
  // The raw RSA operation on a block of our choosing.
  std::string RawSign(const std::string& block) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    std::string signature(128, '\0');
    std::size_t length = signature.size();
    EVP_PKEY_sign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                  reinterpret_cast<const unsigned char*>(block.data()), block.size());
    EVP_PKEY_CTX_free(ctx);
    return signature;
  }
};

std::string Certificate(const KeyPair& authority, const char* gameCode, bool forgedPadding = false) {
  std::string cert = Bytes(0x100, 0x60);
  std::memcpy(&cert[0], "CERT", 4);
  std::memcpy(&cert[0xC], gameCode, 4);
  std::string digest = Str(Sha1(cert.data(), 0x100));
  std::string block = std::string("\x00\x01", 2) + std::string(105, '\xFF') + std::string(1, '\0') + digest;
  // A zero right after the block type puts the digest where a check of the
  // first zero's position alone would find it.
  if (forgedPadding) block = std::string("\x00\x01\x00", 3) + digest + std::string(105, '\x5A');
  return cert + authority.RawSign(block);
}

bool SignatureVerifies(const std::string& rom, const std::string& keyDer) {
  Digest carried{};
  if (!RsaRecoverDigest(Span(keyDer, 0, keyDer.size()), Span(rom, hdr::headerSignature.offset, 128).subspan<0, 128>(), carried))
    return false;
  return carried == Sha1(rom.data(), 0xE00);
}

TEST_F(FinishingSteps, SignsWithTheProgramKey) {
  Put(syn::Image());
  defines.Define(diag, "CERT_PRIV_KEY=/no/such/key");  // not looked at without CERTIFICATE
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return SignHeader(diag, kSettings, defines, image); }));
  const std::string rom = Rom();
  EXPECT_TRUE(SignatureVerifies(rom, ReadAll(kSettings + "/signing_key.der")));
  EXPECT_EQ(LoadLe16(Span(rom, hdr::headerCrc.offset, 2).data()), CrcOf(rom, 0, kHeaderCrcCovered));
  EXPECT_EQ(rom.substr(0x4000), syn::Image().substr(0x4000));
}

TEST_F(FinishingSteps, CertificatePath) {
  KeyPair authority(1024), title(1024), large(2048);
  dir.Write("ca.der", authority.publicDer);
  dir.Write("title.der", title.privateDer);
  dir.Write("large.der", large.privateDer);
  defines.Define(diag, ("CARTPAK_CA_KEY=" + dir.Path("ca.der")).c_str());
  struct Case {
    std::string certificate;
    std::string keyFile;
    bool ok;
    std::string message;  // standard error, trace on
  } cases[] = {
      {Certificate(authority, "TEST"), "title.der", true, "Certificate check succeeded.\n"},
      {Certificate(authority, "XXXX"), "title.der", false, "Certificate NG : GameCode disagreement.\n"},
      {"TREC" + Certificate(authority, "TEST").substr(4), "title.der", false, "Certificate NG : MagicNumber disagreement.\n"},
      {Certificate(authority, "TEST", true), "title.der", false, "Certificate NG : signature check failed.\n"},
      {Certificate(title, "TEST"), "title.der", false, "Certificate NG : signature check failed.\n"},
      {Certificate(authority, "TEST").substr(0, 0x17F), "title.der", false,
       "Error: Certificate file '" + dir.Path("cert.bin") + "' is shorter than 384 bytes\n"},
      {Certificate(authority, "TEST"), "large.der", false, "Error: Cert PrivateKey format error.\n\n"},
      {Certificate(authority, "TEST"), "missing.der", false,
       "Error: Can't read '" + dir.Path("missing.der") + "': No such file or directory\nError: file read error. " + dir.Path("missing.der") + "\n\n"},
  };
  for (const Case& c : cases) {
    const std::string image = syn::Image();
    Put(image);
    dir.Write("cert.bin", c.certificate);
    defines.Define(diag, ("CERTIFICATE=" + dir.Path("cert.bin")).c_str());
    defines.Define(diag, ("CERT_PRIV_KEY=" + dir.Path(c.keyFile)).c_str());
    diag.SetTrace(true);
    diag.Take();
    EXPECT_EQ(OnImage([&](FinishedImage& image) { return SignHeader(diag, kSettings, defines, image); }), c.ok) << c.message;
    diag.SetTrace(false);
    std::string messages = diag.Take();
    EXPECT_NE(messages.find(c.message), std::string::npos) << messages;
    const std::string rom = Rom();
    if (c.ok) {
      EXPECT_EQ(rom.substr(hdr::certificate.offset, 0x180), c.certificate);
      EXPECT_TRUE(SignatureVerifies(rom, title.privateDer));
    } else {
      EXPECT_EQ(rom, image) << c.message;
    }
  }
}

// ---- Module encryption --------------------------------------------------------

std::string Decrypted(const std::string& rom, std::uint32_t offset, std::uint32_t size, std::uint32_t counterAt) {
  std::string area = rom.substr(offset, size);
  AesCtrReversed(Span(rom, 0, 16).data(), Span(rom, counterAt, 16).data(),
                 reinterpret_cast<std::uint8_t*>(area.data()), area.size());
  return area;
}

TEST_F(FinishingSteps, EncryptsOnlyTheAreasInPlace) {
  for (bool nand : {false, true}) {
    const std::string image = syn::Image(nand);
    Put(image);
    ASSERT_TRUE(OnImage([&](FinishedImage& image) { return EncryptModules(diag, image); }));
    const std::string rom = Rom();
    ASSERT_EQ(rom.size(), image.size());
    EXPECT_NE(rom.substr(syn::kArm9i, syn::kArm9iSize), image.substr(syn::kArm9i, syn::kArm9iSize));
    EXPECT_EQ(Decrypted(rom, syn::kArm9i, syn::kArm9iSize, hdr::arm9StaticDigest.offset),
              image.substr(syn::kArm9i, syn::kArm9iSize));
    EXPECT_EQ(rom.substr(0, syn::kArm9i), image.substr(0, syn::kArm9i));
    if (nand)
      EXPECT_EQ(Decrypted(rom, syn::kArm7i, syn::kArm7iSize, hdr::arm7StaticDigest.offset),
                image.substr(syn::kArm7i, syn::kArm7iSize));
    else
      EXPECT_EQ(rom.substr(syn::kArm7i), image.substr(syn::kArm7i));
  }
}

// An area larger than one working chunk continues the counter across chunks.
TEST_F(FinishingSteps, LargeAreaEncryptsAsOneStream) {
  std::string image = syn::Image() + Bytes(0x30000, 0x22);
  PutWord(image, hdr::encArea1Offset.offset, syn::kImageSize);
  PutWord(image, hdr::encArea1Size.offset, 0x30000);
  std::memset(&image[hdr::arm9StaticDigest.offset], 0xFF, 16);  // the counter carries into every byte
  Put(image);
  ASSERT_TRUE(OnImage([&](FinishedImage& image) { return EncryptModules(diag, image); }));
  std::string expected = image.substr(syn::kImageSize);
  AesCtrReversed(Span(image, 0, 16).data(), Span(image, hdr::arm9StaticDigest.offset, 16).data(),
                 reinterpret_cast<std::uint8_t*>(expected.data()), expected.size());
  EXPECT_EQ(Rom().substr(syn::kImageSize), expected);
}

TEST_F(FinishingSteps, EncryptionLeavesTheFileWhenOffOrDamaged) {
  struct Case {
    std::uint32_t field, value;
    std::uint8_t flags;
    bool ok;
  } cases[] = {
      {hdr::encArea1Size.offset, syn::kArm9iSize, 0x01, true},          // encryption bit clear
      {hdr::encArea1Size.offset, syn::kArm9iSize, 0x02, true},          // signature bit clear
      {hdr::encArea1Offset.offset, syn::kImageSize - 0x10, 0x03, false},  // past the end
      {hdr::encArea1Size.offset, 0x1401, 0x03, false},                    // not whole blocks
  };
  for (const Case& c : cases) {
    std::string image = syn::Image();
    PutWord(image, c.field, c.value);
    image[hdr::featureFlags.offset] = char(c.flags);
    Put(image);
    diag.Take();
    EXPECT_EQ(OnImage([&](FinishedImage& image) { return EncryptModules(diag, image); }), c.ok);
    diag.Take();
    EXPECT_EQ(Rom(), image);
  }
}

}  // namespace
