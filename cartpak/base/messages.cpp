// The message forms of cartpak: "Error: ...\n", "Warning: ...\n", whole
// messages, and the unprefixed trace that -d switches on.  Each message is
// formatted whole and handed to the sink in one piece.
#include "messages.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>


namespace {
constexpr const char* kErrorPrefix = "Error: ";
constexpr const char* kWarningPrefix = "Warning: ";
constexpr const char* kStop = "Stop.\n";
constexpr const char* kEndOfFile = "unexpected end of file";
constexpr const char* kFileReason = "%s: %s: %s\n";

// Appends the formatted text to `text`.
void vappend(std::string& text, const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return;
  const std::size_t at = text.size();
  text.resize(at + std::size_t(length) + 1);
  std::vsnprintf(text.data() + at, std::size_t(length) + 1, format, args);
  text.resize(at + std::size_t(length));
}

void vprefixed(Diagnostics& diag, const char* prefix, const char* format, va_list args) {
  std::string text = prefix;
  vappend(text, format, args);
  text += '\n';
  diag.Write(text);
}

void vwhole(Diagnostics& diag, const char* format, va_list args) {
  std::string text;
  vappend(text, format, args);
  diag.Write(text);
}

bool vsystemError(Diagnostics& diag, int reason, const char* format, va_list args) {
  std::string text = kErrorPrefix;
  vappend(text, format, args);
  text += ": ";
  text += SystemReason(reason);
  text += '\n';
  diag.Write(text);
  return false;
}

}  // namespace

bool verror(Diagnostics& diag, const char* format, va_list args) {
  vprefixed(diag, kErrorPrefix, format, args);
  return false;
}

bool error(Diagnostics& diag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(diag, format, args);
  va_end(args);
  return false;
}

bool systemError(Diagnostics& diag, const char* format, ...) {
  const int reason = errno;
  va_list args;
  va_start(args, format);
  vsystemError(diag, reason, format, args);
  va_end(args);
  return false;
}

void warning(Diagnostics& diag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprefixed(diag, kWarningPrefix, format, args);
  va_end(args);
}

void message(Diagnostics& diag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vwhole(diag, format, args);
  va_end(args);
}

const char* SystemReason(int reason) { return reason ? std::strerror(reason) : kEndOfFile; }

void fileReason(Diagnostics& diag, const char* path, int reason) {
  message(diag, kFileReason, diag.ProgramName().c_str(), path, SystemReason(reason));
}

bool stop(Diagnostics& diag) {
  diag.Write(kStop);
  return false;
}

bool TraceOn(const Diagnostics& diag) { return diag.TraceOn(); }

void trace(Diagnostics& diag, const char* format, ...) {
  if (!diag.TraceOn()) return;
  va_list args;
  va_start(args, format);
  vwhole(diag, format, args);
  va_end(args);
}

bool fatal(Diagnostics& diag, ExitStatus status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  verror(diag, format, args);
  va_end(args);
  diag.EndRun(status);
  return false;
}

// Keeps a null pointer from reaching a %s conversion, which is undefined.
const char* NameOrStar(const char* name) { return name ? name : "*"; }
