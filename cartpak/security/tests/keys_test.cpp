// Key settings: found next to the program, replaced through defines or the
// environment, and refused with the file's name when missing or malformed.
#include "security/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/defines.h"
#include "base/run_settings.h"
#include "tests/temp_dir.h"

namespace {
const std::string kSettingsDir = CARTPAK_SETTINGS_SOURCE_DIR;
namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

class Keys : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("CARTPAK_CA_KEY");
  }
  std::string File(const char* name, std::size_t size) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << std::string(size, '\x30');
    return path.string();
  }
  // The error text LoadKey prints, "" when it succeeds.
  std::string LoadError(KeySetting setting) {
    ByteVector key;
    CapturedDiagnostics diag;
    bool ok = LoadKey(diag, kSettingsDir, defines_, setting, key);
    std::string printed = diag.Text();
    EXPECT_EQ(ok, printed.empty()) << printed;
    return printed;
  }
  TempDir scratch_;
  fs::path dir_ = scratch_.path();
  CapturedDiagnostics quiet_;  // defining traces nothing with the trace switch off
  DefineTable defines_;
};

TEST_F(Keys, DevelopmentKeysLoadFromTheProgramDirectory) {
  for (KeySetting setting : {KeySetting::Digest, KeySetting::Signing, KeySetting::CertificateAuthority})
    EXPECT_EQ(LoadError(setting), "");
  ByteVector key;
  CapturedDiagnostics diag;
  ASSERT_TRUE(LoadKey(diag, kSettingsDir, defines_, KeySetting::Digest, key));
  EXPECT_EQ(key.size(), 64u);
}

TEST_F(Keys, DefinesAndTheEnvironmentNameOtherFiles) {
  std::string shortKey = File("short.bin", 63);
  defines_.Define(quiet_, ("CARTPAK_DIGEST_KEY=" + shortKey).c_str());
  EXPECT_EQ(LoadError(KeySetting::Digest),
            "Error: Key file '" + shortKey + "' is not a digest key of 64 bytes (CARTPAK_DIGEST_KEY)\n");

  defines_.Define(quiet_, ("CARTPAK_SIGNING_KEY=" CARTPAK_SETTINGS_SOURCE_DIR "/ca_key.der"));
  EXPECT_EQ(LoadError(KeySetting::Signing), "Error: Key file '" CARTPAK_SETTINGS_SOURCE_DIR
                                            "/ca_key.der' is not a 1024-bit RSA private key in DER form "
                                            "(CARTPAK_SIGNING_KEY)\n");

  std::string missing = (dir_ / "missing.der").string();
  ::setenv("CARTPAK_CA_KEY", missing.c_str(), 1);
  EXPECT_EQ(LoadError(KeySetting::CertificateAuthority), "Error: Can't read '" + missing + "': No such file or directory\n");
  defines_.Define(quiet_, ("CARTPAK_CA_KEY=" CARTPAK_SETTINGS_SOURCE_DIR "/ca_key.der"));  // a define wins over the environment
  EXPECT_EQ(LoadError(KeySetting::CertificateAuthority), "");
}
}  // namespace
