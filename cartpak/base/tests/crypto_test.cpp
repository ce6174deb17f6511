// The primitives against the public vectors of their standards and, for RSA,
// against the openssl command on the project's development keys.
#include "base/crypto.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/tests/der_test_util.h"
#include "tests/temp_dir.h"

namespace {
namespace fs = std::filesystem;

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  // Room for two hex digits and the terminator that snprintf writes.
  char pair[3];
  for (std::size_t i = 0; i < n; i++) std::snprintf(pair, sizeof pair, "%02x", bytes[i]), out += pair;
  return out;
}
template <class Container>
std::string Hex(const Container& bytes) { return Hex(bytes.data(), bytes.size()); }

// Takes two digits at a time; a single digit left at the end is dropped, and std::stoi throws on a
// pair that does not start with a hex digit.
ByteVector FromHex(const std::string& hex) {
  ByteVector out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// A file that cannot be opened gives an empty vector, so a missing output of openssl shows up as a
// failed comparison in the test that reads it.
ByteVector ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
// an openssl command reads them.
void WriteFile(const fs::path& path, const ByteVector& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

TEST(Sha1, Fips180Vectors) {
  // The 56-byte message is the telling one: with the padding byte and the eight length bytes it
  // needs 65 bytes, so the padding spills into a second block.
  struct Case { std::string message; const char* digest; } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(Sha1(c.message.data(), c.message.size())), c.digest);
}

TEST(HmacSha1, Rfc2202Vectors) {
  // The keys are shorter and longer than the 64-byte block, and the last data text is itself
  // longer than one block. All 20 bytes of the code are compared, also for the truncation vector.
  struct Case { ByteVector key; std::string data; const char* mac; } cases[] = {
      {ByteVector(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {ByteVector{'J', 'e', 'f', 'e'}, "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {ByteVector(20, 0xaa), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {ByteVector(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      // keys longer than the block are hashed first
      {ByteVector(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {ByteVector(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Hex(HmacSha1(c.key.data(), c.key.size(), c.data.data(), c.data.size())), c.mac) << c.data;
}

// The context keeps the key's hash states and starts each message from them:
// it must give HmacSha1's digest for keys around the 64-byte block (shorter
// keys are padded, longer ones hashed), for messages around the padding
// boundaries, fed whole or in pieces, and message after message.
TEST(HmacSha1Context, SameDigestsAsHmacSha1) {
  ByteVector message(3000);
  // The term i * 7 alone repeats every 256 bytes; i / 251 shifts each repetition, so a block that
  // is skipped or hashed twice cannot go unnoticed.
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = std::uint8_t(i * 7 + i / 251);
  for (std::size_t keyLength : {0, 1, 20, 63, 64, 65, 200}) {
    ByteVector key(keyLength);
    for (std::size_t i = 0; i < keyLength; ++i) key[i] = std::uint8_t(0xA5 ^ i);
    HmacSha1Context context(key.data(), key.size());
    for (std::size_t length : {0, 1, 19, 55, 56, 63, 64, 65, 1024, 3000}) {
      const std::string expected = Hex(HmacSha1(key.data(), key.size(), message.data(), length));
      // Of is called first and the pieces follow with no Begin between them, so it must leave the
      // context ready for a new message.
      EXPECT_EQ(Hex(context.Of(message.data(), length)), expected) << keyLength << " " << length;
      // Pieces of 37 bytes do not line up with 64-byte blocks: the second piece fills the first
      // block with 27 bytes and carries 10 over. For length 0 no Add happens, and End must still
      // give the code of an empty message.
      for (std::size_t at = 0; at < length; at += 37) context.Add(&message[at], std::min<std::size_t>(37, length - at));
      EXPECT_EQ(Hex(context.End()), expected) << keyLength << " " << length << " in pieces";
    }
    context.Add(message.data(), 10);  // an abandoned message
    // Begin must drop the ten bytes already added and go back to the key's states; otherwise End
    // would cover fifteen bytes instead of five.
    context.Begin();
    context.Add(message.data(), 5);
    EXPECT_EQ(Hex(context.End()), Hex(HmacSha1(key.data(), key.size(), message.data(), 5))) << keyLength;
  }
}

// The reversed mode feeds AES the counter as a big-endian number built from
// little-endian bytes, under the reversed key, and reverses the output.
TEST(AesCtrReversed, Fips197VectorThroughTheReversals) {
  ByteVector key = FromHex("0f0e0d0c0b0a09080706050403020100");      // 000102...0f reversed
  ByteVector counter = FromHex("ffeeddccbbaa99887766554433221100");  // 00112233...ff reversed
  // The data is zero, so the result is the bare key stream and can be compared with the cipher's
  // own output.
  ByteVector data(16, 0);
  ASSERT_TRUE(AesCtrReversed(key.data(), counter.data(), data.data(), data.size()));
  EXPECT_EQ(Hex(data), "5ac5b47080b7cdd830047b6ad8e0c469");  // 69c4e0d8...c55a reversed
  // The caller's counter must come back unchanged; the round trip further down uses the same
  // counter twice.
  EXPECT_EQ(Hex(counter), "ffeeddccbbaa99887766554433221100");
}

TEST(AesCtrReversed, CounterCarriesAcrossEveryByteAndWraps) {
  ByteVector key(16, 0);
  // All-ones counter: block 1 runs on 0, and AES-128 of zero under a zero key is a known value.
  ByteVector ones(16, 0xff), data(32, 0);
  ASSERT_TRUE(AesCtrReversed(key.data(), ones.data(), data.data(), data.size()));
  // The first 16 bytes ran on the all-ones counter and are left out; only the block after the wrap
  // is compared.
  EXPECT_EQ(Hex(data.data() + 16, 16), "2e2b34ca59fa4c883b2c8aefd44be966");

  // A counter whose low 64 bits are all ones: block 1 must equal block 0 of the incremented counter.
  ByteVector low = FromHex("ffffffffffffffff0000000000000000"), next = FromHex("00000000000000000100000000000000");
  // Both buffers hold the same filler, so equal key streams give equal bytes. Adding one to low
  // clears its first eight bytes and carries into the ninth, which is exactly next.
  ByteVector two(32, 0x5a), one(16, 0x5a);
  ASSERT_TRUE(AesCtrReversed(key.data(), low.data(), two.data(), two.size()));
  ASSERT_TRUE(AesCtrReversed(key.data(), next.data(), one.data(), one.size()));
  EXPECT_EQ(Hex(two.data() + 16, 16), Hex(one));
}

TEST(AesCtrReversed, RoundTripsAndRefusesBadLengths) {
  ByteVector key = FromHex("00112233445566778899aabbccddeeff"), counter(16, 7);
  ByteVector data(4096);
  for (std::size_t i = 0; i < data.size(); i++) data[i] = static_cast<std::uint8_t>(i * 31);
  ByteVector original = data;
  ASSERT_TRUE(AesCtrReversed(key.data(), counter.data(), data.data(), data.size()));
  EXPECT_NE(data, original);
  // Counter mode only XORs a key stream into the data, so the same call undoes itself, provided
  // the counter has not moved.
  ASSERT_TRUE(AesCtrReversed(key.data(), counter.data(), data.data(), data.size()));
  EXPECT_EQ(data, original);
  // Nothing, one byte short of a block, one byte over, and one block more than the maximum.
  for (std::size_t length : {std::size_t{0}, std::size_t{15}, std::size_t{17}, kAesMaxLength + 16})
    EXPECT_FALSE(AesCtrReversed(key.data(), counter.data(), data.data(), length)) << length;
  // A refused call must not have touched the data.
  EXPECT_EQ(data, original);
}

// ---- RSA against the openssl command ----

class Rsa : public ::testing::Test {
 protected:
  // The public key is derived from the signing key on each run, so the two forms always belong
  // together. If openssl fails here, the fatal assertion keeps the test body from running.
  void SetUp() override {
    privateKey_ = ReadFile(kSigningKey);
    ASSERT_EQ(Openssl("rsa -inform DER -in " + kSigningKey + " -pubout -outform DER -out " + Path("pub.der")), 0);
    publicKey_ = ReadFile(dir_ / "pub.der");
  }

  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Error output is discarded, so only the exit status tells of a failure; an openssl program must
  // be on the search path.
  int Openssl(const std::string& arguments) const {
    return std::system(("openssl " + arguments + " 2>/dev/null").c_str());
  }
  // A signature whose public-exponent power is exactly `block`: openssl's raw
  // private-key operation (no padding) on the block.
  ByteVector RawSignature(const ByteVector& block) {
    // The block must be smaller than the modulus as a number, which is why the callers start it
    // with 00.
    WriteFile(dir_ / "block.bin", block);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(Openssl("pkeyutl -decrypt -keyform DER -inkey " + kSigningKey + " -pkeyopt rsa_padding_mode:none -in " +
                      Path("block.bin") + " -out " + Path("raw.sig")),
              0);
    return ReadFile(dir_ / "raw.sig");
  }

  const std::string kSigningKey = CARTPAK_SETTINGS_SOURCE_DIR "/signing_key.der";
  TempDir scratch_;
  // Initialised from scratch_, so it must be declared after it.
  fs::path dir_ = scratch_.path();
  ByteVector privateKey_, publicKey_;
};

TEST_F(Rsa, SignatureMatchesOpensslType1Padding) {
  Digest digest = Sha1("cartpak", 7);
  RsaBlock signature;
  ASSERT_TRUE(RsaSignDigest(privateKey_, digest, signature));

  WriteFile(dir_ / "digest.bin", ByteVector(digest.begin(), digest.end()));
  // Without a digest option pkeyutl pads the 20 bytes as they are, with no digest identifier, just
  // as Type1Block does. This padding has no random part, so the two signatures can be compared
  // byte for byte.
  ASSERT_EQ(Openssl("pkeyutl -sign -keyform DER -inkey " + kSigningKey + " -in " + Path("digest.bin") + " -out " +
                    Path("digest.sig")),
            0);
  EXPECT_EQ(Hex(signature), Hex(ReadFile(dir_ / "digest.sig")));
}

TEST_F(Rsa, RecoversTheDigestWithEitherKeyForm) {
  Digest digest = Sha1("header", 6), recovered{};
  RsaBlock signature;
  ASSERT_TRUE(RsaSignDigest(privateKey_, digest, signature));
  for (const ByteVector* key : {&publicKey_, &privateKey_}) {
    // Cleared for each key, so the digest recovered with the first key cannot make the second one
    // pass.
    recovered.fill(0);
    ASSERT_TRUE(RsaRecoverDigest(*key, signature, recovered));
    EXPECT_EQ(recovered, digest);
  }
}

// Only the position of the first zero byte counts: it must lie within the
// first 107 bytes of the recovered number.
TEST_F(Rsa, FirstZeroMustComeWithinTheScannedBytes) {
  // Once the leading 00 is lost, the separator is at index ffCount + 1: 105 gives 106, the last of
  // the 107 scanned bytes, and 106 gives 107, just outside.
  struct Case { std::size_t ffCount; bool recovers; } cases[] = {{105, true}, {20, true}, {106, false}};
  for (const Case& c : cases) {
    ByteVector block{0x00, 0x01};
    block.insert(block.end(), c.ffCount, 0xff);
    // This is the first zero after the leading one. The filler behind it is the size with its
    // lowest bit set, so it is odd and never zero: 109 at index 108.
    block.push_back(0x00);
    while (block.size() < kRsaBlockSize) block.push_back(static_cast<std::uint8_t>(block.size() | 1));
    ByteVector signature = RawSignature(block);
    // The fixed-size span below needs exactly this many bytes, so a wrong size has to stop the
    // test here.
    ASSERT_EQ(signature.size(), kRsaBlockSize);
    Digest recovered{};
    EXPECT_EQ(RsaRecoverDigest(publicKey_, std::span<const std::uint8_t, kRsaBlockSize>(signature), recovered),
              c.recovers)
        << c.ffCount;
    if (c.recovers) {
      // Three bytes besides the FF run precede the digest: 00, 01 and the separator. For 105 it
      // starts at 108.
      EXPECT_EQ(Hex(recovered), Hex(block.data() + 3 + c.ffCount, kDigestLength));
    }
  }
}

TEST_F(Rsa, UnreadableKeysPrintTheirMessage) {
  // The sequence header announces five bytes of contents, but only two follow.
  ByteVector garbage{0x30, 0x05, 0x02, 0x01};
  RsaBlock signature{};
  Digest digest{};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(RsaSignDigest(garbage, digest, signature));
  // A well-formed public key cannot sign: its outer sequence lacks the nine integers, so it fails
  // like the garbage does.
  EXPECT_FALSE(RsaSignDigest(publicKey_, digest, signature));
  EXPECT_FALSE(RsaRecoverDigest(garbage, signature, digest));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "RSA PrivKey Param get failed.\nRSA PrivKey Param get failed.\n"
            "RSA PublicKey/PrivateKey Param get failed.\n");
}

// ---- the private key shape ----

TEST(CheckPrivateKeyFormat, TheDevelopmentKeyPasses) {
  CapturedDiagnostics diag(true);
  EXPECT_TRUE(CheckPrivateKeyFormat(diag, ReadFile(CARTPAK_SETTINGS_SOURCE_DIR "/signing_key.der")));
  EXPECT_EQ(diag.Text().rfind("file length: ", 0), 0u) << diag.Text();  // traced under -d
}

// An exponent that begins like 65537 and goes on with zeros.
ByteVector LongExponent(std::size_t length) {
  ByteVector exponent(length, 0);
  // The length must be at least three. Only the first three bytes matter to the check; the zeros
  // behind them serve to adjust the total size of the key.
  exponent[0] = exponent[2] = 0x01;
  return exponent;
}

TEST(CheckPrivateKeyFormat, ShapesOfKeys) {
  const ByteVector f4{0x01, 0x00, 0x01};
  struct Case { const char* what; ByteVector der; bool passes; } cases[] = {
      {"1024-bit key", PrivateKeyShape(128, f4, 128, 64), true},
      {"modulus with a leading zero", PrivateKeyShape(129, f4, 129, 65), true},
      {"short numbers", PrivateKeyShape(127, f4, 127, 63), true},
      {"exponent 0x01000100 begins right", PrivateKeyShape(128, {0x01, 0x00, 0x01, 0x00}, 128, 64), true},
      {"2048-bit modulus", PrivateKeyShape(256, f4, 256, 128), false},
      {"modulus of 130 bytes", PrivateKeyShape(130, f4, 128, 64), false},
      {"private exponent of 126 bytes", PrivateKeyShape(128, f4, 126, 64), false},
      {"exponent 3", PrivateKeyShape(128, {0x03}, 128, 64), false},
      {"crt number of 62 bytes", PrivateKeyShape(128, f4, 128, 62), false},
      {"two-byte version", PrivateKeyShape(128, f4, 128, 64, 2), false},
      {"eight integers", DerSequence({DerInteger(1), DerInteger(128), DerInteger(f4), DerInteger(128),
                                      DerInteger(64), DerInteger(64), DerInteger(64), DerInteger(64)}),
       false},
      {"a nested sequence", DerSequence({DerInteger(1), DerInteger(128), DerInteger(f4), DerInteger(128),
                                         DerInteger(64), DerInteger(64), DerInteger(64), DerInteger(64),
                                         DerSequence({DerInteger(64)})}),
       false},
      {"640 bytes in all", PrivateKeyShape(129, LongExponent(32), 129, 65), true},
      {"641 bytes in all", PrivateKeyShape(129, LongExponent(33), 129, 65), false},
      {"cut short", ByteVector{0x30, 0x82, 0x02}, false},
  };
  CapturedDiagnostics diag;
  for (const Case& c : cases) EXPECT_EQ(CheckPrivateKeyFormat(diag, c.der), c.passes) << c.what;
}
}  // namespace
