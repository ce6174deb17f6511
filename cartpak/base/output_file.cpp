// The one current output file.  Every generated file (header, name table,
// overlay tables, list file, image) is written through it, so a failure is
// reported once, in one place: the first failed operation prints its message,
// clears the ok flag and closes the file, and every later call is skipped.
// Callers test the result of OutputClose() once at the end.
//
// A named file is a replacement (replaced_output.h): it is written as a
// pending file beside its name, and closing it leaves it pending until the
// phase that made it succeeds and renames it into place; on failure it is
// removed with every other pending file, so no half-written file ever stands
// under a final name.
//
// Standard output may serve as the output file (a list file written to the
// console); it is never closed, only flushed, and a failed flush is reported
// like any other failed write so a truncated listing is never passed off as
// complete.  Binary and text mode are the same on this host.
#include "output_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <vector>

#include "messages.h"
#include "replaced_output.h"
#include "run_records.h"

namespace {
constexpr const char* kStdoutName = "<stdout>";
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kCantSeek = "Can't seek '%s'";
constexpr const char* kCantClose = "Can't close '%s'";
constexpr std::size_t kFirstFormatBuffer = 260;

enum class LastAccess { None, Read, Write };

struct OutputFileRecord {
  std::FILE* stream = nullptr;            // none once closed or failed
  std::optional<std::string> name;        // none: standard output
  bool ok = false;
  LastAccess last = LastAccess::None;     // a stream must be repositioned between read and write
};
OutputFileRecord gOutput;

const char* ShownName() { return gOutput.name ? gOutput.name->c_str() : kStdoutName; }

// Detaches the stream without any message; standard output stays open.
void DetachStream() {
  if (gOutput.stream && gOutput.stream != stdout) std::fclose(gOutput.stream);
  gOutput.stream = nullptr;
  gOutput.last = LastAccess::None;
}

// A short read without an error is the end of the file, which the message
// says as such.
void Fail(const char* format) {
  if (gOutput.stream && std::feof(gOutput.stream) && !std::ferror(gOutput.stream)) errno = 0;
  systemError(format, ShownName());
  gOutput.ok = false;
  DetachStream();
}

bool OpenReplacement(const char* name) {
  const int fd = BeginReplacement(name);
  if (fd < 0) return false;
  if (!(gOutput.stream = fdopen(fd, "w+b"))) {
    const int reason = errno;
    close(fd);
    return errno = reason, systemError(kCantWrite, name);
  }
  gOutput.name = name;
  return true;
}

void SwitchAccess(LastAccess next) {
  if (gOutput.last != LastAccess::None && gOutput.last != next) fseeko(gOutput.stream, 0, SEEK_CUR);
  gOutput.last = next;
}
}  // namespace

bool OutputOpen(const char* name) {
  if (gOutput.stream) OutputClose();
  gOutput = OutputFileRecord{};
  if (!name) {
    gOutput.stream = stdout;
  } else if (!OpenReplacement(name)) {
    return false;
  }
  gOutput.ok = true;
  return true;
}

bool OutputOpenUnbuffered(const char* name) {
  if (!OutputOpen(name)) return false;
  if (name) std::setvbuf(gOutput.stream, nullptr, _IONBF, 0);
  return true;
}

bool OutputClose() {
  if (!gOutput.stream) return gOutput.ok;
  const bool closed = gOutput.stream == stdout ? std::fflush(stdout) == 0
                                               : std::fclose(gOutput.stream) == 0;
  gOutput.stream = nullptr;
  gOutput.last = LastAccess::None;
  if (!closed) {
    systemError(gOutput.name ? kCantClose : kCantWrite, ShownName());
    gOutput.ok = false;
  }
  return gOutput.ok;
}

void OutputSeek(std::uint64_t offset) {
  if (!gOutput.stream) return;
  gOutput.last = LastAccess::None;
  if (fseeko(gOutput.stream, static_cast<off_t>(offset), SEEK_SET) != 0) Fail(kCantSeek);
}

void OutputWrite(const void* bytes, std::size_t count) {
  if (!gOutput.stream || count == 0) return;
  SwitchAccess(LastAccess::Write);
  if (std::fwrite(bytes, 1, count, gOutput.stream) != count) Fail(kCantWrite);
}

void OutputRead(void* buffer, std::size_t count) {
  if (!gOutput.stream || count == 0) return;
  SwitchAccess(LastAccess::Read);
  if (std::fread(buffer, 1, count, gOutput.stream) != count) Fail(kCantRead);
}

void OutputWriteByte(std::uint8_t value) { OutputWrite(&value, 1); }

void OutputWrite16(std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  OutputWrite(bytes, sizeof bytes);
}

// The formatter tells how long the text is, so one retry with a buffer of that
// size is enough; a formatter error (a bad conversion) fails like a write.
void OutputPrintf(const char* format, ...) {
  if (!gOutput.stream) return;
  std::vector<char> text(kFirstFormatBuffer);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0) return Fail(kCantWrite);
    if (static_cast<std::size_t>(length) < text.size()) {
      return OutputWrite(text.data(), static_cast<std::size_t>(length));
    }
    text.resize(static_cast<std::size_t>(length) + 1);
  }
}

bool OutputOk() { return gOutput.ok; }

void ResetOutputFile() {
  DetachStream();
  gOutput = OutputFileRecord{};
}

namespace {
const RecordReset kOutputFileReset(ResetOutputFile);
}  // namespace
