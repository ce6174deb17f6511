// An output file.  Every generated file is written through one, so a failure
// is reported once, in one place: the first failed operation prints its
// message, clears the ok flag and closes the stream, and every later call is
// skipped.  Callers test the result of Close() once at the end.
//
// The stream writes through a duplicate of its pending output's descriptor:
// closing the stream leaves the output pending, and open, so that whoever
// owns it can go on with the same file (the finishing steps rewrite the image
// through it) before its phase renames it into place or removes it.
//
// Standard output may serve as the output file (a list file written to the
// console); it is never closed, only flushed, and a failed flush is reported
// like any other failed write so a truncated listing is never passed off as
// complete.  Binary and text mode are the same on this host.
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <vector>

#include "messages.h"
#include "phase_outputs.h"

namespace {
constexpr const char* kStdoutName = "<stdout>";
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kCantSeek = "Can't seek '%s'";
constexpr const char* kCantClose = "Can't close '%s'";
constexpr std::size_t kFirstFormatBuffer = 260;
}  // namespace

OutputFile::~OutputFile() { DetachStream(); }

const char* OutputFile::ShownName() const { return name_.empty() ? kStdoutName : name_.c_str(); }

// Detaches the stream without any message; standard output stays open.
void OutputFile::DetachStream() {
  if (stream_ && stream_ != stdout) std::fclose(stream_);
  stream_ = nullptr;
  last_ = LastAccess::None;
}

// A short read without an error is the end of the file, which the message
// says as such.
void OutputFile::Fail(const char* format) {
  if (stream_ && std::feof(stream_) && !std::ferror(stream_)) errno = 0;
  systemError(diag_, format, ShownName());
  ok_ = false;
  DetachStream();
}

void OutputFile::SwitchAccess(LastAccess next) {
  if (last_ != LastAccess::None && last_ != next) fseeko(stream_, 0, SEEK_CUR);
  last_ = next;
}

bool OutputFile::OpenStandard() {
  DetachStream();
  name_.clear();
  stream_ = stdout;
  ok_ = true;
  return true;
}

bool OutputFile::Open(const outputs::PendingOutput& output) {
  DetachStream();
  name_ = output.finalName();
  ok_ = false;
  const int fd = fcntl(output.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0 || !(stream_ = fdopen(fd, "w+b"))) {
    const int reason = errno;
    if (fd >= 0) close(fd);
    return errno = reason, systemError(diag_, kCantWrite, ShownName());
  }
  ok_ = true;
  return true;
}

bool OutputFile::OpenUnbuffered(const outputs::PendingOutput& output) {
  if (!Open(output)) return false;
  std::setvbuf(stream_, nullptr, _IONBF, 0);
  return true;
}

bool OutputFile::Open(PhaseOutputs& outputs, const char* name) {
  const outputs::PendingOutput* output = outputs.Begin(name);
  return output && Open(*output);
}

bool OutputFile::Close() {
  if (!stream_) return ok_;
  const bool closed = stream_ == stdout ? std::fflush(stdout) == 0 : std::fclose(stream_) == 0;
  stream_ = nullptr;
  last_ = LastAccess::None;
  if (!closed) {
    systemError(diag_, name_.empty() ? kCantWrite : kCantClose, ShownName());
    ok_ = false;
  }
  return ok_;
}

void OutputFile::Seek(std::uint64_t offset) {
  if (!stream_) return;
  last_ = LastAccess::None;
  if (fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) != 0) Fail(kCantSeek);
}

void OutputFile::Write(const void* bytes, std::size_t count) {
  if (!stream_ || count == 0) return;
  SwitchAccess(LastAccess::Write);
  if (std::fwrite(bytes, 1, count, stream_) != count) Fail(kCantWrite);
}

void OutputFile::Read(void* buffer, std::size_t count) {
  if (!stream_ || count == 0) return;
  SwitchAccess(LastAccess::Read);
  if (std::fread(buffer, 1, count, stream_) != count) Fail(kCantRead);
}

void OutputFile::WriteByte(std::uint8_t value) { Write(&value, 1); }

void OutputFile::Write16(std::uint16_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  Write(bytes, sizeof bytes);
}

// The formatter tells how long the text is, so one retry with a buffer of that
// size is enough; a formatter error (a bad conversion) fails like a write.
void OutputFile::Printf(const char* format, ...) {
  if (!stream_) return;
  std::vector<char> text(kFirstFormatBuffer);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length < 0) return Fail(kCantWrite);
    if (static_cast<std::size_t>(length) < text.size()) {
      return Write(text.data(), static_cast<std::size_t>(length));
    }
    text.resize(static_cast<std::size_t>(length) + 1);
  }
}

bool WriteWholeFile(PhaseOutputs& outputs, const char* name, const void* bytes, std::size_t size) {
  OutputFile out(outputs.diag());
  if (!out.Open(outputs, name)) return false;
  out.Write(bytes, size);
  return out.Close();
}
