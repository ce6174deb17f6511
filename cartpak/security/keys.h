// The program's key settings: the digest key, the default signing key and the
// certificate authority key.  Each is a file in the program's settings
// directory (`settingsDir`, next to the program) unless a define of the run's
// `defines` (or, failing it, the environment) names
// another one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/defines.h"
#include "base/diagnostics.h"

enum class KeySetting { Digest, Signing, CertificateAuthority };

// Reads the key file of a setting into `key` and checks its form: 64 bytes for
// the digest key, a 1024-bit DER RSAPrivateKey for the signing key, a DER
// SubjectPublicKeyInfo RSA key for the certificate authority key.  False after
// the file layer's "Can't read '%s'" or "Key file '%s' is not %s (%s)".
// The key bytes are never printed.
bool LoadKey(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, KeySetting setting,
             std::vector<std::uint8_t>& key);

// The key of a setting when its file reads and has the right form, without
// any message or trace: for work done ahead of the step that loads the key
// and reports on it.
bool PeekKey(const std::string& settingsDir, const DefineTable& defines, KeySetting setting, std::vector<std::uint8_t>& key);
// The path the key of a setting is read from.
std::string KeyPath(Diagnostics& diag, const std::string& settingsDir, const DefineTable& defines, KeySetting setting);
