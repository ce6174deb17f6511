#include "signal_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace outputs::signal_cleanup {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Trivially destructible and constant-initialised, so it is there for the
// handler and for handles destroyed at exit alike.
struct SignalCleanupRegistry {
  std::atomic_flag locked = ATOMIC_FLAG_INIT;
  std::atomic<bool> stopping{false};
  Entry* first = nullptr;
  std::atomic<unsigned> serial{0};
};
constinit SignalCleanupRegistry gSignalCleanupRegistry;

void SpinLock() {
  while (gSignalCleanupRegistry.locked.test_and_set(std::memory_order_acquire)) {
  }
}

// Async-signal-safe: no allocation, no stdio.
void RemoveOwnFiles() {
  const pid_t self = getpid();
  for (Entry* entry = gSignalCleanupRegistry.first; entry; entry = entry->next) {
    if (entry->owner == self) unlinkat(entry->directory, entry->name, 0);
  }
}

extern "C" void OnStopSignal(int signal) {
  gSignalCleanupRegistry.stopping.store(true);
  SpinLock();  // kept: nothing is created or renamed after this
  RemoveOwnFiles();
  // SA_RESETHAND has restored the default action; the signal stays blocked
  // while this handler runs and ends the process as soon as it returns.
  raise(signal);
}

// The entries stay linked: their handles, destroyed later at exit, leave them.
extern "C" void OnExit() {
  Locked locked;
  RemoveOwnFiles();
  const pid_t self = getpid();
  for (Entry* entry = gSignalCleanupRegistry.first; entry; entry = entry->next) {
    if (entry->owner == self) entry->owner = 0;
  }
}

void InstallOnce() {
  std::atexit(OnExit);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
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
}  // namespace

Locked::Locked() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kHandledSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_BLOCK, &set, &previous_);
  SpinLock();
}

Locked::~Locked() {
  gSignalCleanupRegistry.locked.clear(std::memory_order_release);
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void Install() {
  static std::once_flag installed;
  std::call_once(installed, InstallOnce);
}

void Enter(Entry& entry) {
  entry.previous = nullptr;
  entry.next = gSignalCleanupRegistry.first;
  if (entry.next) entry.next->previous = &entry;
  gSignalCleanupRegistry.first = &entry;
}

void Leave(Entry& entry) {
  if (entry.previous) {
    entry.previous->next = entry.next;
  } else if (gSignalCleanupRegistry.first == &entry) {
    gSignalCleanupRegistry.first = entry.next;
  }
  if (entry.next) entry.next->previous = entry.previous;
  entry.previous = entry.next = nullptr;
}

bool Stopping() { return gSignalCleanupRegistry.stopping.load(); }

unsigned NextSerial() { return gSignalCleanupRegistry.serial++; }

}  // namespace outputs::signal_cleanup
