// Loading of the key settings.
//
// The keys are settings rather than constants so that a production setup can
// bring its own without rebuilding: by default each is read from its file in
// the program's directory, and a define (-D, a value file or the environment)
// naming another file takes precedence.  A key file is checked for its form
// as soon as it is read, so a wrong file fails with its name instead of as a
// bad signature later.  Only paths appear in messages, never key bytes.
#include "security/keys.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <span>

#include "base/crypto.h"
#include "base/defines.h"
#include "base/file_helpers.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "hostfs/paths.h"

namespace {
constexpr const char* kMalformedKey = "Key file '%s' is not %s (%s)";
constexpr std::size_t kDigestKeyLength = 64;

using KeyBytes = std::span<const std::uint8_t>;

struct KeySettingInfo {
  const char* define;
  const char* fileName;
  const char* form;
  bool (*wellFormed)(Diagnostics& diag, KeyBytes key);
};

const KeySettingInfo& Info(KeySetting setting) {
  static const KeySettingInfo kSettings[] = {
      {"CARTPAK_DIGEST_KEY", "digest_key.bin", "a digest key of 64 bytes",
       [](Diagnostics&, KeyBytes key) { return key.size() == kDigestKeyLength; }},
      {"CARTPAK_SIGNING_KEY", "signing_key.der", "a 1024-bit RSA private key in DER form",
       [](Diagnostics& diag, KeyBytes key) { return CheckPrivateKeyFormat(diag, key); }},
      {"CARTPAK_CA_KEY", "ca_key.der", "an RSA public key in DER form",
       [](Diagnostics&, KeyBytes key) { return IsRsaPublicKey(key); }},
  };
  return kSettings[static_cast<int>(setting)];
}
}  // namespace

std::string KeyPath(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, KeySetting setting) {
  const KeySettingInfo& info = Info(setting);
  if (std::optional<std::string> path = defines.Lookup(info.define)) return *path;
  return GetSrcPath(diag, settingsDir.c_str(), info.fileName);
}

bool LoadKey(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, KeySetting setting,
             std::vector<std::uint8_t>& key) {
  const KeySettingInfo& info = Info(setting);
  const std::string path = KeyPath(diag, settingsDir, defines, setting);
  long long size = ReadWholeFile(diag, path.c_str(), key);
  if (size < 0) return false;
  key.resize(static_cast<std::size_t>(size));  // without the read's terminating zero
  if (!info.wellFormed(diag, key)) return error(diag, kMalformedKey, path.c_str(), info.form, info.define);
  return true;
}

bool PeekKey(const std::string& settingsDir, const DefineTable& defines, KeySetting setting, std::vector<std::uint8_t>& key) {
  const KeySettingInfo& info = Info(setting);
  std::optional<std::string> path = defines.Lookup(info.define);
  if (!path) path = settingsDir.empty() ? info.fileName : settingsDir + "/" + info.fileName;
  std::ifstream file(*path, std::ios::binary);
  key.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  CapturedDiagnostics unheard;  // a peek says nothing
  return !file.bad() && info.wellFormed(unheard, key);
}
