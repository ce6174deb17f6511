// Messages of the inspector.  A ROM path comes out of an image that may be
// hostile, so it is shown with its unprintable bytes escaped: a name must not
// be able to move the cursor or change a terminal's state.
#include "inspect/inspect_messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/checked_file.h"

bool complain(const char* format, ...) {
  std::fprintf(stderr, "%s: ", kProgramName);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  return false;
}

bool FlushStandardOutput() {
  // A report larger than the stream's buffer met the failure in an earlier
  // write, which only the error flag remembers.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  return complain("standard output: %s", std::strerror(errno));
}

bool damaged(const std::string& path, const std::string& what) {
  std::fprintf(stderr, "%s: ", kProgramName);
  std::fprintf(stderr, kMsgDamagedRom, path.c_str(), what.c_str());
  std::fputc('\n', stderr);
  return false;
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      shown += char(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
    }
  }
  return shown;
}
