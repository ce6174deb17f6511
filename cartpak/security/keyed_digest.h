// The keyed digest of the image's blocks and tables, fed in pieces so that
// ranges of any size stream through bounded buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/crypto.h"

class KeyedDigest {
 public:
  KeyedDigest(const std::uint8_t* key, std::size_t keyLength);
  KeyedDigest(const KeyedDigest&) = delete;
  KeyedDigest& operator=(const KeyedDigest&) = delete;
  ~KeyedDigest();

  // Starts a new message under the same key.
  void Begin();
  void Add(const void* bytes, std::size_t count);
  Digest End();
  // Begin, Add, End in one call.
  Digest Of(const void* bytes, std::size_t count);

 private:
  struct Impl;
  Impl* impl_;
};
