// Pending outputs: a file a program writes is never rewritten in place.  It is
// written as a new pending file beside its final name and renamed over that
// name only once whoever writes it says it is complete, so a failed or
// interrupted run leaves the earlier file, or its absence, exactly as it was.
//
//   outputs::PendingOutput out = outputs::PendingOutput::Create("game.srl");
//   if (!out) ... out.error() is the errno ...
//   write(out.fd(), ...);          // .game.srl.<pid>-<n>.tmp beside game.srl
//   out.Commit(outputs::DurableRequested());   // renamed over game.srl
//
// The handle owns its pending file: destroying it uncommitted removes the file.
// Only so that a signal or an exit can remove what is still pending, every
// pending file is also entered in a process-wide signal-cleanup registry
// (signal_cleanup.h): it is entered before the file is created, SIGINT,
// SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove every entry of the process and
// then take their default action, a signal that has come stops any further
// creation, and the exit removes what the process left pending.  A forked
// child never removes its parent's files.  A SIGKILL can leave at most a
// pending file, whose dot name no later build picks up.
//
// A final name that is a symbolic link replaces the file the link points to and
// keeps the link.  A final name that exists but is no regular file (a device, a
// pipe) has nothing to replace: it is written directly.  A replaced file keeps
// its mode (and, where permitted, its owner); a file the user may not write is
// refused.  Durable commits sync the pending file before the rename and its
// directory after it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace outputs {

// The one switch for durable commits, "CARTPAK_FSYNC=1" in the environment;
// the programs read it once and hand it to Commit.
bool DurableRequested();

class PendingOutput {
 public:
  PendingOutput() = default;  // no output
  ~PendingOutput();           // abandons what was not committed
  PendingOutput(PendingOutput&& other) noexcept;
  PendingOutput& operator=(PendingOutput&& other) noexcept;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // A new, empty pending file for `finalName`, open for reading and writing;
  // a handle that tests false, with error() set, when it cannot be made.
  static PendingOutput Create(const std::string& finalName);
  // Like Create, the pending file starting as a copy of the current file
  // (cloned where the file system can).  copyFailedReading() tells whether a
  // failure was on the side of the current file.
  static PendingOutput CreateCopy(const std::string& finalName);
  // A pending file for the entry `name` (one component) of the directory open
  // as `directory`: a name that stands there as a symbolic link or as anything
  // but a regular file is refused (ELOOP, EISDIR, ...), never followed, so an
  // output under a directory descriptor stays inside that directory.
  static PendingOutput CreateIn(int directory, const std::string& name);

  explicit operator bool() const { return entry_ != nullptr || directFd_ >= 0; }
  // Written straight to the final name (no regular file stood there).
  bool direct() const;
  int error() const { return error_; }
  bool copyFailedReading() const { return copyFailedReading_; }

  // The descriptor to write through (the handle closes it), or -1.
  int fd() const;
  // Hands the descriptor to the caller, who closes it; the pending file
  // stays pending.
  int ReleaseDescriptor();
  // The name as given, the absolute path of the file it replaces (a link's
  // target), and the absolute path of the pending file (the target itself
  // for a direct output).
  const std::string& finalName() const { return finalName_; }
  const std::string& target() const { return target_; }
  const std::string& pendingPath() const;

  // The absolute path of the file `name` stands for (its links followed), as
  // target() would give it; empty when the name cannot be a file.
  static std::string ResolvedTarget(const std::string& name);

  // Closes the descriptor if the handle still holds it and renames the pending
  // file over its target; false with error() set, the pending file then still
  // pending (Abandon removes it).
  bool Commit(bool durable);
  // Removes the pending file, if any.
  void Abandon();

 private:
  struct Entry;
  // The pending file beside `finalInDirectory` in `directory` (a descriptor
  // the handle then owns, closed on failure); false with errno set.
  bool Begin(int directory, const std::string& finalInDirectory, const std::string& directoryPath);
  void Reset();

  std::unique_ptr<Entry> entry_;  // in the signal-cleanup registry while pending
  int directFd_ = -1;             // a non-regular final name, written directly
  std::string finalName_;
  std::string target_;
  int error_ = 0;
  bool copyFailedReading_ = false;
};

// Commits the outputs (any sequence of handles) in their order.  At the first
// failure every output from that one on is abandoned (the earlier ones stay
// committed) and its index is returned; the count when all were committed.
template <typename Outputs>
std::size_t CommitInOrder(Outputs& outputs, bool durable) {
  std::size_t index = 0;
  for (auto output = outputs.begin(); output != outputs.end(); ++output, ++index) {
    if (output->Commit(durable)) continue;
    for (auto rest = output; rest != outputs.end(); ++rest) rest->Abandon();
    return index;
  }
  return index;
}

// Writes all `size` bytes to `fd`, again after an interrupted call; false
// with errno set (ENOSPC when the system takes nothing).
bool WriteAll(int fd, const void* data, std::size_t size);

// True once one of the handled signals has come: from then on no pending file
// is created (Create fails with EINTR), and a batch may stop starting work.
bool StopSignalArrived();

}  // namespace outputs
