// Small fixtures of the header tests: files written from bytes and captured
// messages (scratch directories are TempDir, tests/temp_dir.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/messages.h"

namespace header_test {
namespace fs = std::filesystem;
using ByteVector = std::vector<std::uint8_t>;

inline std::string WriteFile(const fs::path& path, const ByteVector& bytes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are flushed and
  // the file is closed before a caller opens the returned path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path.string();
}

inline ByteVector ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened reads as an empty vector, the same as an empty file.
  return ByteVector(std::istreambuf_iterator<char>(in), {});
}

// Stores the word low byte first, so 0x12345678 becomes 78 56 34 12. A word reaching past the end
// grows the vector with zeros; it is never shortened.
inline void PutWord(ByteVector& bytes, std::size_t offset, std::uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4);
  for (int i = 0; i < 4; i++) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutText(ByteVector& bytes, std::size_t offset, const char* text) {
  std::size_t n = std::strlen(text);
  if (bytes.size() < offset + n) bytes.resize(offset + n);
  std::memcpy(bytes.data() + offset, text, n);
}

inline std::uint32_t Word(const ByteVector& bytes, std::size_t offset, int width = 4) {
  std::uint32_t value = 0;
  // Goes from the highest byte down, so bytes 34 12 with width 2 give 0x1234; at() throws when the
  // word runs past the end.
  for (int i = width; i-- > 0;) value = value << 8 | bytes.at(offset + i);
  return value;
}

// Runs `action` on a captured sink, traced when `trace` is set; returns what
// it printed.  What the steps below the header print without a sink yet is
// captured in its place among the rest.
template <class Action>
std::string CaptureErrors(Action action, bool trace = false) {
  CapturedDiagnostics diag(trace);
  action(diag);
  return diag.Text();
}
}  // namespace header_test
