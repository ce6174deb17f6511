// Checked random access to an existing ROM image.  Reads and writes go to
// absolute offsets through pread/pwrite, so no stream position can drift
// between a check and the access it guards.
#include "base/checked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/messages.h"

CheckedFile::~CheckedFile() { Close(); }

// Non-blocking, so that a pipe or a device is refused instead of waited on
// (the flag changes nothing for the regular file that is accepted).
bool CheckedFile::Open(const char* path, bool writable) {
  Close();
  fd_ = ::open(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  size_ = std::uint64_t(st.st_size);
  return true;
}

// Non-blocking, so that a file swapped for a pipe since it was looked at is
// never waited on.
bool CheckedFile::OpenKnownSize(const char* path, std::uint64_t size) {
  Close();
  fd_ = ::open(path, O_RDONLY | O_NONBLOCK);
  if (fd_ < 0) return false;
  size_ = size;
  return true;
}

void CheckedFile::AdoptKnownSize(int fd, std::uint64_t size) {
  Close();
  fd_ = fd;
  size_ = size;
}

bool CheckedFile::Share(int fd) {
  Close();
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  fd_ = fd;
  owned_ = false;
  size_ = std::uint64_t(st.st_size);
  return true;
}

bool CheckedFile::KeepsItsSize() const {
  struct stat status;
  return fd_ >= 0 && ::fstat(fd_, &status) == 0 && std::uint64_t(status.st_size) == size_;
}

bool CheckedFile::Close() {
  if (fd_ < 0) return true;
  bool ok = !owned_ || ::close(fd_) == 0;
  fd_ = -1;
  owned_ = true;
  size_ = 0;
  return ok;
}

bool CheckedFile::Contains(std::uint64_t offset, std::uint64_t count) const {
  return offset <= size_ && count <= size_ - offset;
}

bool CheckedFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  const bool read = ReadAtShared(offset, buffer, count, readFailed_);
  if (readFailed_) readErrno_ = errno;
  return read;
}

bool CheckedFile::ReadAtShared(std::uint64_t offset, void* buffer, std::size_t count, bool& systemFailed) const {
  systemFailed = false;
  if (fd_ < 0 || !Contains(offset, count)) return false;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    ssize_t got = ::pread(fd_, out, count, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;  // the file ended early
    if (got <= 0) return systemFailed = true, false;
    out += got;
    offset += std::uint64_t(got);
    count -= std::size_t(got);
  }
  return true;
}

bool CheckedFile::WriteAt(std::uint64_t offset, const void* buffer, std::size_t count) {
  if (fd_ < 0) return false;
  auto* in = static_cast<const char*>(buffer);
  while (count > 0) {
    ssize_t put = ::pwrite(fd_, in, count, off_t(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    in += put;
    offset += std::uint64_t(put);
    count -= std::size_t(put);
  }
  if (offset > size_) size_ = offset;
  return true;
}

bool BadImageRead(Diagnostics& diag, const CheckedFile& rom, const char* romPath, const char* what) {
  if (!rom.ReadFailed()) return error(diag, kMsgDamagedRom, romPath, what);
  errno = rom.ReadErrno();
  return systemError(diag, kMsgCantReadFile, romPath);
}
