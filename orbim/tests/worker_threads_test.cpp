// The task runner behind the parallel steps: every task once, worker numbers
// a task may index by, failures passed to the caller, and helper threads
// started for each call or kept between calls, without getting in the way of
// other callers.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "worker_threads.h"

using Orbim::RunTasks;

namespace {

// Runs `tasks` tasks on `threads` threads and checks each ran once, on a
// worker below the thread count.
void ExpectEveryTaskOnce(unsigned tasks, unsigned threads)
{
    std::vector<std::atomic<unsigned>> runs(tasks);
    std::atomic<bool> workerInRange{true};
    RunTasks(tasks, threads, [&](unsigned task, unsigned worker) {
        ++runs[task];
        if (worker >= threads) workerInRange = false;
    });
    for (unsigned t = 0; t < tasks; ++t) ASSERT_EQ(runs[t], 1u) << t << " of " << tasks;
    EXPECT_TRUE(workerInRange);
}

}  // namespace

TEST(RunTasks, EveryTaskOnceOnAWorkerBelowTheThreadCount)
{
    auto everyCase = [] {
        for (int round = 0; round < 10; ++round)
            for (unsigned threads : {1u, 3u, 8u, 2u})
                for (unsigned tasks : {0u, 1u, 7u, 200u}) ExpectEveryTaskOnce(tasks, threads);
    };
    everyCase();
    // Kept, later calls run on the helpers the first ones started.
    const Orbim::KeptThreads kept(0);
    everyCase();
}

TEST(RunTasks, AFailingTaskIsThrownAgainInTheCaller)
{
    const Orbim::KeptThreads kept(0);
    std::atomic<unsigned> ran{0};
    EXPECT_THROW(RunTasks(100, 4,
                          [&](unsigned task, unsigned) {
                              ++ran;
                              if (task == 10) throw std::runtime_error("task failed");
                          }),
                 std::runtime_error);
    EXPECT_GE(ran, 11u);
    ExpectEveryTaskOnce(50, 4);  // the helpers are still there and idle
}

// orbimconv converts several pictures at once, each on a thread of its own;
// a task may itself run tasks.
TEST(RunTasks, SeveralCallersAtOnceAndTasksThatRunTasks)
{
    std::atomic<unsigned> inner{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&, c] {
            std::optional<Orbim::KeptThreads> kept;
            if (c % 2) kept.emplace(c);
            for (int round = 0; round < 25; ++round)
                RunTasks(8, 3, [&](unsigned, unsigned) {
                    RunTasks(5, 3, [&](unsigned, unsigned) { ++inner; });
                });
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(inner, 4u * 25 * 8 * 5);
}
