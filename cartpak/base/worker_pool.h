// A fixed pool of worker threads for work that can use every core.
//
// Jobs run in any order on any worker; Wait() returns once every job handed
// in has finished.  A job is told which worker runs it, so per-worker state
// (a digest context, a read buffer) can be kept in an array beside the pool.
// With one thread there are no workers at all: each job runs inside Submit(),
// in the caller's order, exactly as a single-threaded program would.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
 public:
  using Job = std::function<void(unsigned worker)>;

  explicit WorkerPool(unsigned threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  // Waits for the jobs handed in, then ends the workers.
  ~WorkerPool();

  // Workers a job may be run by (1 when jobs run inside Submit).
  unsigned Threads() const { return threads_; }
  void Submit(Job job);
  void Wait();

 private:
  void Work(unsigned worker);

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable ready_;  // a job was queued, or the pool is ending
  std::condition_variable idle_;   // the last queued or running job finished
  std::deque<Job> jobs_;
  std::size_t running_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

// The most worker threads a run takes.
constexpr unsigned kMaxWorkerThreads = 256;

// The number of worker threads a program runs with: the environment variable
// CARTPAK_THREADS when it holds a number from 1 to kMaxWorkerThreads, else the
// number of cores.  Read once by a program; its steps take the count as a
// parameter.
unsigned WorkerThreadCount();
