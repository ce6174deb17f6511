// The one current output file.  Every generated file (header, name table,
// overlay tables, list file, image) is written through it, so a failure is
// reported once, in one place: the first failed operation prints its message,
// clears the ok flag and closes the file, and every later call is skipped.
// Callers test the result of OutputClose() once at the end.
//
// Standard output may serve as the output file (a list file written to the
// console); it is never closed, only flushed, and a failed flush is reported
// like any other failed write so a truncated listing is never passed off as
// complete.  Binary and text mode are the same on this host.
#include "output_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "messages.h"

namespace {
constexpr const char* kStdoutName = "<stdout>";
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kCantSeek = "Can't seek '%s'";
constexpr const char* kCantClose = "Can't close '%s'";
constexpr const char* kTraceDelete = "Delete '%s'\n";
constexpr std::size_t kFirstFormatBuffer = 260;

enum class LastAccess { None, Read, Write };

struct OutputFileRecord {
  std::FILE* stream = nullptr;            // none once closed or failed
  std::optional<std::string> name;        // none: standard output
  std::string removalPath;                // the opened file's absolute path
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

void Fail(const char* format) {
  error(format, ShownName());
  gOutput.ok = false;
  DetachStream();
}

// A step may change the current directory while the file is open (a T line of
// the list file does), so a relative name would no longer find it: removal
// goes by the path the name had when the file was opened.
std::string AbsolutePath(const char* name) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name, nullptr), &std::free);
  return resolved ? resolved.get() : name;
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
  } else if (!(gOutput.stream = std::fopen(name, "w+b"))) {
    return error(kCantWrite, name);
  } else {
    gOutput.name = name;
    gOutput.removalPath = AbsolutePath(name);
  }
  gOutput.ok = true;
  return true;
}

bool OutputClose() {
  if (!gOutput.stream) return gOutput.ok;
  const bool closed = gOutput.stream == stdout ? std::fflush(stdout) == 0
                                               : std::fclose(gOutput.stream) == 0;
  gOutput.stream = nullptr;
  gOutput.last = LastAccess::None;
  if (!closed) {
    error(gOutput.name ? kCantClose : kCantWrite, ShownName());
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

void OutputDelete() {
  if (!gOutput.name) return;
  trace(kTraceDelete, gOutput.name->c_str());
  DetachStream();
  std::remove(gOutput.removalPath.c_str());
  gOutput.name.reset();
}

void OutputAbandon() {
  if (gOutput.stream && gOutput.name) OutputDelete();
}

void ResetOutputFile() {
  DetachStream();
  gOutput = OutputFileRecord{};
}
