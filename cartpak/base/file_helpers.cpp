// Whole-file reading.  Inputs (modules, banner, ROM files, the list file) are
// read in one piece into a buffer one byte longer than the file, whose last
// byte is 0 so text files can be scanned as C strings.
#include "file_helpers.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_origins.h"
#include "messages.h"

namespace {
constexpr const char* kCantRead = "Can't read '%s'";
// A device, a FIFO or a socket: no system call fails on it, so the reason is ours.
constexpr const char* kCantReadNotRegular = "Can't read '%s': not a regular file";

bool IsRegularFile(const char* name, struct stat& status) {
  return name && stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

// Closes the descriptor without disturbing the errno of the failure before it.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd < 0) return;
    const int reason = errno;
    ::close(fd);
    errno = reason;
  }
};

// Every refusal names what went wrong: the system's reason for a failed open
// or read, "unexpected end of file" for a file that shrank while being read.
// The origin line follows, so the statement that named the file is found.
long long CantRead(Diagnostics& diag, const char* name, bool withReason = true) {
  if (!name) error(diag, kCantRead, NameOrStar(name));
  else if (withReason) systemError(diag, kCantRead, name);
  else error(diag, kCantReadNotRegular, name);
  if (name) ShowFileOrigin(diag, name);
  return -1;
}

bool ReadExactly(int fd, std::uint8_t* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, buffer + done, size - done, off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) errno = 0;
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  return true;
}
}  // namespace

long long ReadWholeFile(Diagnostics& diag, const char* name, std::vector<std::uint8_t>& bytes, const std::string& directory) {
  bytes.clear();
  if (!name) return CantRead(diag, name);
  const std::string path = PathBelow(directory, name);
  // Not blocking on open, so a FIFO named where a file belongs is refused
  // below instead of waiting for a writer.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  struct stat status;
  if (file.fd < 0 || fstat(file.fd, &status) != 0) return CantRead(diag, name);
  if (S_ISDIR(status.st_mode)) return errno = EISDIR, CantRead(diag, name);
  if (!S_ISREG(status.st_mode)) return CantRead(diag, name, false);
  const auto size = static_cast<std::size_t>(status.st_size);
  bytes.assign(size + 1, 0);
  if (!ReadExactly(file.fd, bytes.data(), size)) {
    bytes.clear();
    return CantRead(diag, name);
  }
  return static_cast<long long>(size);
}

std::string PathBelow(const std::string& directory, const std::string& name) {
  if (directory.empty() || name.empty() || name.front() == '/') return name;
  return directory + "/" + name;
}

std::uint64_t RegularFileSize(const char* name) {
  struct stat status;
  return IsRegularFile(name, status) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool SameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  if (strcasecmp(a, b) == 0) return true;
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
