// The thread count and the task runner behind the parallel steps.
#include "worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orbim/threads.h"

namespace Orbim {

unsigned WorkerThreads()
{
    if (const char* text = std::getenv(kThreadsVariable)) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        // strtoul would skip spaces and take a sign, so the first character must be a digit; "8x"
        // stops short of the end and is refused. An overflowing number comes back as the type's
        // largest value and fails the range check.
        if (*text >= '0' && *text <= '9' && *end == '\0' && n >= 1 && n <= kMaxWorkerThreads)
            return unsigned(n);
    }
    // hardware_concurrency may give 0 when the count is unknown; the clamp turns that into 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkerThreads);
}

void RunTasks(unsigned tasks, unsigned threads,
              const std::function<void(unsigned task, unsigned worker)>& task)
{
    std::atomic<unsigned> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&](unsigned worker) {
        // A thread that sees a failure claims no further task; tasks already running finish.
        for (unsigned t; !failed && (t = next++) < tasks;) {
            try {
                task(t, worker);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(errorLock);
                if (!error) error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> helpers;
    // The caller is worker 0, so 8 threads for 3 tasks start two helpers.
    const unsigned wanted = std::min(threads, tasks);
    // A thread the system refuses leaves its share to the others.
    try {
        for (unsigned w = 1; w < wanted; ++w) helpers.emplace_back(work, w);
    } catch (const std::system_error&) {
    }
    work(0);
    // The helpers hold references to this frame's locals, so all must end before the rethrow
    // leaves it; after the joins, error needs no lock.
    for (std::thread& helper : helpers) helper.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace Orbim
