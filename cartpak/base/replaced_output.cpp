// Replaced outputs: pending files beside their final names, renamed when the
// step that makes them has succeeded, removed on any other way out.
//
// The registry of pending files is read by a signal handler, so it is changed
// only while the handled signals are blocked: the handler always sees whole
// entries and does nothing but unlink them (async-signal-safe), then lets the
// signal take its default action.  Paths are absolute, because a step may
// change the current directory while a file is pending (a list file's T line
// does), and each entry remembers the process that made it, so a forked child
// that exits never removes its parent's files.
#include "replaced_output.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "messages.h"

namespace {
constexpr const char* kCantWrite = "Can't write '%s'";
constexpr const char* kCantRead = "Can't read '%s'";
constexpr const char* kTraceDelete = "Delete '%s'\n";
constexpr const char* kFsyncSetting = "CARTPAK_FSYNC";
constexpr const char* kPendingSuffix = ".tmp";
constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int kMaxLinkHops = 40;            // as the system's own limit on a chain of links
constexpr std::size_t kMaxBaseInName = 200;  // a pending name stays within NAME_MAX
constexpr std::size_t kCopyChunk = 1 << 20;
constexpr std::size_t kKernelCopyChunk = 1 << 30;

struct PendingFile {
  std::string target;   // absolute path of the file to replace (a link's target)
  std::string pending;  // absolute path of the new file beside it
  std::string given;    // the final name as the caller gave it, for messages
  pid_t owner;
};
std::vector<PendingFile> gPending;  // in the order the replacements began
bool gCleanupInstalled = false;

// Blocks the handled signals for its lifetime, so the registry never changes
// under the handler.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kHandledSignals) sigaddset(&set, signal);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// Async-signal-safe: no allocation, no stdio.
void UnlinkOwnPendingFiles() {
  const pid_t self = getpid();
  for (const PendingFile& file : gPending) {
    if (file.owner == self) unlink(file.pending.c_str());
  }
}

void OnSignal(int signal) {
  UnlinkOwnPendingFiles();
  // SA_RESETHAND has restored the default action; the signal is blocked
  // while this handler runs and ends the process as soon as it returns.
  raise(signal);
}

void OnExit() { AbandonReplacements(); }

// A signal the run was started with ignored (nohup) stays ignored.
void InstallCleanup() {
  if (gCleanupInstalled) return;
  gCleanupInstalled = true;
  std::atexit(OnExit);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kHandledSignals) sigaddset(&action.sa_mask, signal);
  for (int signal : kHandledSignals) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
}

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
bool ResolveTarget(const char* name, std::string& target) {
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

// A dot name, so that a leftover is skipped by a later build's default
// rejects; unique per process, and O_EXCL guards against anything else.
int CreatePendingFile(const std::string& target, std::string& pending) {
  static unsigned serial = 0;
  const std::string dir = DirectoryOf(target);
  const std::string base(BaseName(target).substr(0, kMaxBaseInName));
  for (;;) {
    pending = dir + "/." + base + "." + std::to_string(getpid()) + "-" + std::to_string(serial++) + kPendingSuffix;
    const int fd = open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
}

// The owner first: changing it may clear the set-id bits of the mode.  An
// ordinary user may not give a file away; the new file is then the user's.
void KeepOwnerAndMode(int fd, const struct stat& old) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    [[maybe_unused]] const int notPermitted = fchown(fd, old.st_uid, old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}

// A newer replacement of the same file supersedes the pending one.
void Register(PendingFile file) {
  for (auto entry = gPending.begin(); entry != gPending.end(); ++entry) {
    if (entry->target == file.target) {
      unlink(entry->pending.c_str());
      gPending.erase(entry);
      break;
    }
  }
  gPending.push_back(std::move(file));
}

bool FsyncWanted() {
  const char* value = std::getenv(kFsyncSetting);
  return value && std::strcmp(value, "1") == 0;
}

bool SyncPath(const std::string& path, int flags) {
  const int fd = open(path.c_str(), flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

bool Rename(const PendingFile& file, bool sync) {
  if (sync && !SyncPath(file.pending, 0)) return false;
  if (rename(file.pending.c_str(), file.target.c_str()) != 0) return false;
  return !sync || SyncPath(DirectoryOf(file.target), O_DIRECTORY);
}

// The plain copy names the side that failed.
bool CopyThroughBuffer(int from, int to, const char* name) {
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return error(kCantRead, name);
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return error(kCantWrite, name);
      done += put;
    }
  }
}

// A clone shares every block of the file at once where the file system
// offers it (a copy on write of whatever is changed afterwards), so copying
// an image of gigabytes costs as much as one of kilobytes.  Elsewhere
// copy_file_range copies in the kernel (sharing blocks where it can); where
// it stops short for any reason, the plain copy goes on from there (and
// meets a real I/O error again, on its side).
bool CopyBytes(int from, int to, const char* name) {
  if (ioctl(to, FICLONE, from) == 0) return true;
  for (;;) {
    const ssize_t copied = copy_file_range(from, nullptr, to, nullptr, kKernelCopyChunk, 0);
    if (copied == 0) return true;
    if (copied < 0 && errno != EINTR) return CopyThroughBuffer(from, to, name);
  }
}

int CreateReplacement(const char* finalName) {
  std::string target;
  if (!ResolveTarget(finalName, target)) return -1;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return -1;
  SignalsBlocked blocked;
  InstallCleanup();
  std::string pending;
  const int fd = CreatePendingFile(target, pending);
  if (fd < 0) return -1;
  if (exists) KeepOwnerAndMode(fd, old);
  Register({target, pending, finalName, getpid()});
  return fd;
}
}  // namespace

int BeginReplacement(const char* finalName) {
  const int fd = CreateReplacement(finalName);
  if (fd < 0) error(kCantWrite, finalName);
  return fd;
}

bool BeginCopyReplacement(const char* finalName) {
  const int from = open(finalName, O_RDONLY | O_CLOEXEC);
  if (from < 0) return error(kCantRead, finalName);
  const int to = BeginReplacement(finalName);
  const bool copied = to >= 0 && CopyBytes(from, to, finalName);
  close(from);
  if (to >= 0 && close(to) != 0 && copied) return error(kCantWrite, finalName);
  return copied;
}

std::string PendingPath(const char* name) {
  // Only a name of the same last component can stand for a pending file, so
  // the many host files a run reads are passed through without resolving.
  const std::string_view base = BaseName(name);
  bool candidate = false;
  for (const PendingFile& file : gPending) {
    candidate = candidate || BaseName(file.target) == base || BaseName(file.given) == base;
  }
  std::string target;
  if (!candidate || !ResolveTarget(name, target)) return name;
  for (const PendingFile& file : gPending) {
    if (file.target == target) return file.pending;
  }
  return name;
}

bool CommitReplacements() {
  SignalsBlocked blocked;
  const bool sync = FsyncWanted();
  while (!gPending.empty()) {
    const PendingFile& file = gPending.front();
    if (!Rename(file, sync)) {
      error(kCantWrite, file.given.c_str());
      AbandonReplacements();
      return false;
    }
    gPending.erase(gPending.begin());
  }
  return true;
}

void AbandonReplacements() {
  SignalsBlocked blocked;
  const pid_t self = getpid();
  for (const PendingFile& file : gPending) {
    if (file.owner != self) continue;
    trace(kTraceDelete, file.pending.c_str());
    unlink(file.pending.c_str());
  }
  gPending.clear();
}
