// The "Line %d:" form of the spec file's messages.
#include "romspec/spec_position.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastShown = 0x7F;
}  // namespace

// The message is written whole: another parse's messages never come between
// its parts.
bool SpecReport(Diagnostics& diag, const SpecPosition& at, const char* format, ...) {
  const unsigned char first = at.text.empty() ? 0 : static_cast<unsigned char>(at.text[0]);
  const bool printable = first >= kFirstPrintable && first <= kLastShown;
  std::string text = "Line " + std::to_string(at.line) + ": ";
  va_list args;
  va_start(args, format);
  va_list size;
  va_copy(size, args);
  const std::size_t start = text.size();
  text.resize(start + static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, size)));
  va_end(size);
  std::vsnprintf(text.data() + start, text.size() - start + 1, format, args);
  va_end(args);
  text += printable ? " around command '" + at.text + "'\n" : "\n";
  diag.Write(text);
  return false;
}
