// The worker pool: one queue under one lock.  Jobs are coarse (a megabyte of
// blocks to hash), so the lock is taken a few hundred times per image.
#include "base/worker_pool.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr const char* kThreadsVariable = "CARTPAK_THREADS";
}  // namespace

WorkerPool::WorkerPool(unsigned threads) : threads_(threads < 1 ? 1 : threads) {
  if (threads_ == 1) return;
  workers_.reserve(threads_);
  for (unsigned worker = 0; worker < threads_; ++worker) workers_.emplace_back([this, worker] { Work(worker); });
}

WorkerPool::~WorkerPool() {
  Wait();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void WorkerPool::Submit(Job job) {
  if (workers_.empty()) return job(0);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && running_ == 0; });
}

void WorkerPool::Work(unsigned worker) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // ending, with nothing left to run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    lock.unlock();
    job(worker);
    lock.lock();
    --running_;
    if (jobs_.empty() && running_ == 0) idle_.notify_all();
  }
}

unsigned WorkerThreadCount() {
  const char* text = std::getenv(kThreadsVariable);
  if (text && *text && std::strspn(text, "0123456789") == std::strlen(text)) {
    unsigned long count = std::strtoul(text, nullptr, 10);
    if (count >= 1 && count <= kMaxWorkerThreads) return unsigned(count);
  }
  unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}
