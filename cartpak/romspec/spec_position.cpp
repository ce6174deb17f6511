// The "Line %d:" form of the spec file's messages.
#include "romspec/spec_position.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastShown = 0x7F;
}  // namespace

bool SpecReport(const SpecPosition& at, const char* format, ...) {
  const unsigned char first = at.text.empty() ? 0 : static_cast<unsigned char>(at.text[0]);
  const bool printable = first >= kFirstPrintable && first <= kLastShown;
  std::fprintf(stderr, "Line %d: ", at.line);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  if (printable)
    std::fprintf(stderr, " around command '%s'\n", at.text.c_str());
  else
    std::fputc('\n', stderr);
  return false;
}
