// The worker pool: every job runs once on a worker of its own count, Wait()
// sees them all finished, and one thread runs each job inside Submit() in
// order; the thread count setting accepts only a plain number from 1 to 256.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/worker_pool.h"

namespace {

TEST(WorkerPool, EveryJobRunsOnceOnAWorkerOfThePool) {
  for (unsigned threads : {1u, 2u, 5u}) {
    WorkerPool pool(threads);
    std::vector<std::atomic<int>> runs(500);
    std::atomic<bool> workerInRange{true};
    for (std::atomic<int>& count : runs)
      pool.Submit([&count, &workerInRange, &pool](unsigned worker) {
        if (worker >= pool.Threads()) workerInRange = false;
        ++count;
      });
    pool.Wait();
    for (const std::atomic<int>& count : runs) ASSERT_EQ(count, 1) << threads << " threads";
    EXPECT_TRUE(workerInRange);
    EXPECT_EQ(pool.Threads(), threads);
  }
}

TEST(WorkerPool, OneThreadRunsEachJobInsideSubmitInOrder) {
  WorkerPool pool(1);
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  for (int i = 0; i < 5; ++i) {
    pool.Submit([&order, i, caller](unsigned worker) {
      EXPECT_EQ(worker, 0u);
      EXPECT_EQ(std::this_thread::get_id(), caller);
      order.push_back(i);
    });
    EXPECT_EQ(order.size(), std::size_t(i + 1));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(WorkerPool, ThreadCountSetting) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const struct {
    const char* value;
    unsigned expected;
  } cases[] = {{"3", 3}, {"1", 1}, {"256", 256}, {"0", cores}, {"257", cores},
               {"-2", cores}, {"4x", cores}, {" 4", cores}, {"", cores}, {nullptr, cores}};
  for (const auto& c : cases) {
    if (c.value)
      setenv("CARTPAK_THREADS", c.value, 1);
    else
      unsetenv("CARTPAK_THREADS");
    EXPECT_EQ(WorkerThreadCount(), c.expected) << (c.value ? c.value : "(unset)");
  }
  unsetenv("CARTPAK_THREADS");
}

}  // namespace
