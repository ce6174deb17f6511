// Pending outputs: the handle, its pending file beside the final name, and the
// commit that renames it into place.
//
// Every pending file is reached through a descriptor of its directory, so a
// step that changes the current directory while a file is pending (a list
// file's T line does) neither loses it nor makes the signal handler remove the
// wrong file.  A pending name is a dot name, so that a leftover is skipped by
// a later build's default rejects; unique per process, and O_EXCL guards
// against anything else.
#include "outputs/pending_output.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "signal_cleanup.h"

namespace outputs {
namespace {

constexpr const char* kDurableSetting = "CARTPAK_FSYNC";
constexpr const char* kPendingSuffix = ".tmp";
constexpr int kMaxLinkHops = 40;             // as the system's own limit on a chain of links
constexpr std::size_t kMaxBaseInName = 200;  // a pending name stays within NAME_MAX
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kKernelCopyChunk = 1 << 30;

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadLink(const std::string& path, std::string& link) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return false;
  link.assign(buffer.data(), static_cast<std::size_t>(length));
  return true;
}

// The file a final name stands for: symbolic links of the last component are
// followed (a dangling link names the file to create), and the directory is
// made absolute.  false with errno set when the name cannot be a file.
bool ResolveTarget(const std::string& name, std::string& target) {
  std::string path = name;
  for (int hops = 0;; ++hops) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    if (hops == kMaxLinkHops) return errno = ELOOP, false;
    std::string link;
    if (!ReadLink(path, link)) return false;
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  const std::string_view base = BaseName(path);
  if (base.empty() || base == "." || base == "..") return errno = EISDIR, false;
  std::unique_ptr<char, decltype(&std::free)> dir(realpath(DirectoryOf(path).c_str(), nullptr), &std::free);
  if (!dir) return false;
  const std::string absolute = dir.get();
  target = (absolute == "/" ? "" : absolute) + "/" + std::string(base);
  return true;
}

// The owner first: changing it may clear the set-id bits of the mode.  An
// ordinary user may not give a file away; the new file is then the user's.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    [[maybe_unused]] const int notPermitted = fchown(fd, old.st_uid, old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}

bool SyncDirectory(int directory) {
  const int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

bool CopyThroughBuffer(int from, int to, bool& failedReading) {
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failedReading = true, false;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got))) return false;
  }
}

// A clone shares every block of the file at once where the file system
// offers it (a copy on write of whatever is changed afterwards), so copying
// an image of gigabytes costs as much as one of kilobytes.  Elsewhere
// copy_file_range copies in the kernel (sharing blocks where it can); where
// it stops short for any reason, the plain copy goes on from there (and
// meets a real I/O error again, on its side).
bool CopyBytes(int from, int to, bool& failedReading) {
  if (ioctl(to, FICLONE, from) == 0) return true;
  for (;;) {
    const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, kKernelCopyChunk, 0);
    if (copied == 0) return true;
    if (copied < 0 && errno != EINTR) return CopyThroughBuffer(from, to, failedReading);
  }
}

}  // namespace

struct PendingOutput::Entry {
  signal_cleanup::Entry registered;
  int directory = -1;    // owned
  int fd = -1;           // owned until released
  std::string pendingName;
  std::string pendingPath;
  std::string finalInDirectory;  // the name the commit renames to
};

bool DurableRequested() {
  const char* value = std::getenv(kDurableSetting);
  return value && std::strcmp(value, "1") == 0;
}

bool StopSignalArrived() { return signal_cleanup::Stopping(); }

PendingOutput::~PendingOutput() { Abandon(); }

PendingOutput::PendingOutput(PendingOutput&& other) noexcept { *this = std::move(other); }

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this == &other) return *this;
  Abandon();
  entry_ = std::move(other.entry_);
  directFd_ = std::exchange(other.directFd_, -1);
  finalName_ = std::move(other.finalName_);
  target_ = std::move(other.target_);
  error_ = other.error_;
  copyFailedReading_ = other.copyFailedReading_;
  return *this;
}

namespace {
// Enters the entry and creates its file in one step under the lock, so the
// handler either sees no entry and no file or both.
int CreateEntered(signal_cleanup::Entry& registered, int directory, const std::string& name) {
  signal_cleanup::Locked locked;
  if (signal_cleanup::Stopping()) return errno = EINTR, -1;
  signal_cleanup::Enter(registered);
  const int fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    const int reason = errno;
    signal_cleanup::Leave(registered);
    errno = reason;
  }
  return fd;
}
}  // namespace

PendingOutput PendingOutput::CreateIn(int directory, const std::string& name) {
  PendingOutput output;
  output.finalName_ = output.target_ = name;
  struct stat status;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    output.error_ = EINVAL;
  } else if (fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(status.st_mode)) {
    output.error_ = S_ISLNK(status.st_mode) ? ELOOP : EEXIST;
  } else {
    const int own = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (own < 0 || !output.Begin(own, name, "")) output.error_ = errno;
  }
  return output;
}

PendingOutput PendingOutput::Create(const std::string& finalName) {
  PendingOutput output;
  output.finalName_ = finalName;
  if (!ResolveTarget(finalName, output.target_)) return output.error_ = errno, std::move(output);
  struct stat old;
  const bool exists = stat(output.target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    output.directFd_ = open(output.target_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output.directFd_ < 0) output.error_ = errno;
    return output;
  }
  if (exists && faccessat(AT_FDCWD, output.target_.c_str(), W_OK, AT_EACCESS) != 0) {
    return output.error_ = errno, std::move(output);
  }
  const std::string dir = DirectoryOf(output.target_);
  const int directory = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || !output.Begin(directory, std::string(BaseName(output.target_)), dir)) {
    return output.error_ = errno, std::move(output);
  }
  if (exists) KeepOwnerAndMode(output.entry_->fd, old);
  return output;
}

bool PendingOutput::Begin(int directory, const std::string& finalInDirectory, const std::string& directoryPath) {
  auto entry = std::make_unique<Entry>();
  entry->directory = directory;
  entry->finalInDirectory = finalInDirectory;
  signal_cleanup::Install();
  const std::string base = finalInDirectory.substr(0, kMaxBaseInName);
  for (;;) {
    entry->pendingName = "." + base + "." + std::to_string(getpid()) + "-" +
                         std::to_string(signal_cleanup::NextSerial()) + kPendingSuffix;
    entry->registered.directory = directory;
    entry->registered.name = entry->pendingName.c_str();
    entry->registered.owner = getpid();
    entry->fd = CreateEntered(entry->registered, directory, entry->pendingName);
    if (entry->fd >= 0) break;
    if (errno != EEXIST) {
      const int reason = errno;
      close(directory);
      return errno = reason, false;
    }
  }
  entry->pendingPath = directoryPath.empty() ? entry->pendingName
                       : directoryPath == "/" ? "/" + entry->pendingName
                                              : directoryPath + "/" + entry->pendingName;
  entry_ = std::move(entry);
  return true;
}

PendingOutput PendingOutput::CreateCopy(const std::string& finalName) {
  const int from = open(finalName.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) {
    PendingOutput failed;
    failed.finalName_ = finalName;
    failed.error_ = errno;
    failed.copyFailedReading_ = true;
    return failed;
  }
  PendingOutput output = Create(finalName);
  if (output && !CopyBytes(from, output.fd(), output.copyFailedReading_)) {
    output.error_ = errno;
    output.Abandon();
  }
  close(from);
  return output;
}

std::string PendingOutput::ResolvedTarget(const std::string& name) {
  std::string target;
  return ResolveTarget(name, target) ? target : std::string();
}

int PendingOutput::fd() const { return entry_ ? entry_->fd : directFd_; }

int PendingOutput::ReleaseDescriptor() {
  return std::exchange(entry_ ? entry_->fd : directFd_, -1);
}

bool PendingOutput::direct() const { return !entry_; }

const std::string& PendingOutput::pendingPath() const { return entry_ ? entry_->pendingPath : target_; }

bool PendingOutput::Commit(bool durable) {
  if (!entry_) {
    const bool closed = directFd_ < 0 || close(directFd_) == 0;
    directFd_ = -1;
    return closed || (error_ = errno, false);
  }
  Entry& entry = *entry_;
  if (entry.fd >= 0) {
    const bool synced = !durable || fsync(entry.fd) == 0;
    const int reason = errno;
    const bool closed = close(entry.fd) == 0;
    entry.fd = -1;
    if (!synced || !closed) return error_ = synced ? errno : reason, false;
  } else if (durable) {
    const int fd = openat(entry.directory, entry.pendingName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) return error_ = errno, false;
  }
  {
    signal_cleanup::Locked locked;
    if (renameat(entry.directory, entry.pendingName.c_str(), entry.directory, entry.finalInDirectory.c_str()) != 0) {
      return error_ = errno, false;
    }
    signal_cleanup::Leave(entry.registered);
  }
  const bool synced = !durable || SyncDirectory(entry.directory);
  if (!synced) error_ = errno;
  Reset();
  return synced;
}

void PendingOutput::Abandon() {
  if (!entry_) {
    if (directFd_ >= 0) close(directFd_);
    directFd_ = -1;
    return;
  }
  Entry& entry = *entry_;
  if (entry.fd >= 0) close(entry.fd);
  {
    signal_cleanup::Locked locked;
    // A forked child never removes what its parent has pending.
    if (entry.registered.owner == getpid()) unlinkat(entry.directory, entry.pendingName.c_str(), 0);
    signal_cleanup::Leave(entry.registered);
  }
  Reset();
}

void PendingOutput::Reset() {
  if (entry_ && entry_->directory >= 0) close(entry_->directory);
  entry_.reset();
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = write(fd, bytes + done, size - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace outputs
