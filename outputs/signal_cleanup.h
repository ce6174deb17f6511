// The signal-cleanup registry: the one process-wide record of pending outputs,
// kept only so that a stopping signal or the exit can remove the files still
// pending.  Each entry is owned by its PendingOutput handle; the registry only
// links them.
//
// Threads create and commit outputs at the same time as a signal may come, on
// any thread, so the registry is guarded by a spin lock that a holder takes
// with the handled signals blocked on its own thread.  The handler takes the
// same lock: it waits for the one step under way on another thread (linking,
// creating, renaming, unlinking; none allocates), then removes every file of
// the process and never lets go, so no file is created after it.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace outputs::signal_cleanup {

struct Entry {
  Entry* previous = nullptr;
  Entry* next = nullptr;
  int directory = -1;            // descriptor of the directory of the pending file
  const char* name = nullptr;    // the pending file's name in it
  pid_t owner = 0;               // the process that made it
};

// While it lives: the handled signals are blocked on this thread and the
// registry is locked.
class Locked {
 public:
  Locked();
  ~Locked();
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  sigset_t previous_;
};

// Installs the handlers (once; a signal the process was started with ignored
// stays ignored) and the removal at exit.
void Install();

// With the registry Locked.
void Enter(Entry& entry);
void Leave(Entry& entry);
bool Stopping();

// A number no other pending file of this process has had, for its name.
unsigned NextSerial();

}  // namespace outputs::signal_cleanup
