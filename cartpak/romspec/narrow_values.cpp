// The warning of a number wider than its field.
//
//   Warning: RomVersion 300 (0x12C) is wider than its header byte; 0x2C is written
//     (from title.rsf line 31)
#include "romspec/narrow_values.h"

#include "base/file_origins.h"
#include "base/messages.h"

namespace {
constexpr const char* kWiderThanField = "%s %ld (0x%lX) is wider than its %s; 0x%0*lX is written";
constexpr int kHexDigitsPerByte = 2;
}  // namespace

std::uint32_t NarrowValue(Diagnostics& diag, const SpecPosition& at, const char* statement, std::int32_t value, std::size_t bytes, const char* field) {
  const std::uint64_t whole = static_cast<std::uint32_t>(value);
  const std::uint64_t mask = (std::uint64_t{1} << (8 * bytes)) - 1;
  const std::uint64_t kept = whole & mask;
  if (kept != whole) {
    warning(diag, kWiderThanField, statement, static_cast<long>(value), static_cast<unsigned long>(whole), field,
            static_cast<int>(bytes) * kHexDigitsPerByte, static_cast<unsigned long>(kept));
    ShowSpecLine(diag, at.line);
  }
  return static_cast<std::uint32_t>(kept);
}
