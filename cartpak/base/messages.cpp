// The message forms of cartpak: "Error: ...\n", "Warning: ...\n", whole
// messages, and the unprefixed trace that -d switches on.
#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "run_settings.h"

namespace {
constexpr const char* kErrorPrefix = "Error: ";
constexpr const char* kWarningPrefix = "Warning: ";
constexpr const char* kStop = "Stop.\n";
constexpr const char* kEndOfFile = "unexpected end of file";

void vprefixed(const char* prefix, const char* format, va_list args) {
  std::fputs(prefix, stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}
}  // namespace

bool verror(const char* format, va_list args) {
  vprefixed(kErrorPrefix, format, args);
  return false;
}

bool error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(format, args);
  va_end(args);
  return false;
}

bool systemError(const char* format, ...) {
  const int reason = errno;
  va_list args;
  va_start(args, format);
  std::vector<char> text(std::size_t(std::max(0, std::vsnprintf(nullptr, 0, format, args))) + 1);
  va_end(args);
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  return error("%s: %s", text.data(), reason ? std::strerror(reason) : kEndOfFile);
}

void warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprefixed(kWarningPrefix, format, args);
  va_end(args);
}

void message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

bool stop() {
  std::fputs(kStop, stderr);
  return false;
}

bool TraceOn() { return gSettings.trace != 0; }

void trace(const char* format, ...) {
  if (!TraceOn()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

void fatal(ExitStatus status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(format, args);
  va_end(args);
  std::fflush(stdout);
  std::exit(status);
}

const char* NameOrStar(const char* name) { return name ? name : "*"; }
