// The thread count and the task runner behind the parallel steps.
#include "worker_threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "orbim/threads.h"

namespace Orbim {

unsigned DefaultThreadCount()
{
    if (const char* text = std::getenv(kThreadsVariable)) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(text, &end, 10);
        if (*text >= '0' && *text <= '9' && *end == '\0' && n >= 1 && n <= kMaxWorkerThreads)
            return unsigned(n);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkerThreads);
}

using Task = std::function<void(unsigned task, unsigned worker)>;

// Helper threads, started when a job first wants them and joined at the end;
// each job goes to as many of them as it wants.
class TaskHelpers {
public:
    // One call's tasks, taken one at a time by every thread that works on them.
    struct Job {
        unsigned tasks;
        const Task* task;
        std::atomic<unsigned> next{0};
        std::atomic<bool> failed{false};
        std::exception_ptr error;
        std::mutex errorLock;
        unsigned working = 0;  // helpers on the job, under the helpers' lock

        void Work(unsigned worker)
        {
            for (unsigned t; !failed && (t = next++) < tasks;) {
                try {
                    (*task)(t, worker);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(errorLock);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
        }
    };

    ~TaskHelpers()
    {
        {
            const std::lock_guard<std::mutex> hold(lock_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }

    // Runs the job on the calling thread (worker 0) and threads - 1 helpers.
    void Run(Job& job, unsigned threads)
    {
        Start(threads - 1);
        {
            const std::lock_guard<std::mutex> hold(lock_);
            job_ = &job, wanted_ = threads - 1, ++round_;
        }
        wake_.notify_all();
        job.Work(0);
        std::unique_lock<std::mutex> hold(lock_);
        done_.wait(hold, [&] { return job.working == 0; });
        job_ = nullptr;
    }

    // Set on helper threads: tasks that run tasks of their own run them in
    // order rather than start helpers of helpers.
    static thread_local bool nested;

private:
    // A thread the system refuses leaves its share to the others.
    void Start(unsigned count)
    {
        try {
            while (helpers_.size() < count) {
                const unsigned worker = unsigned(helpers_.size()) + 1;
                helpers_.emplace_back([this, worker] { Serve(worker); });
            }
        } catch (const std::system_error&) {
        }
    }

    // A helper takes each new job that wants it, until the helpers stop.
    void Serve(unsigned worker)
    {
        nested = true;
        unsigned seen = 0;
        for (;;) {
            Job* job = nullptr;
            {
                std::unique_lock<std::mutex> hold(lock_);
                wake_.wait(hold, [&] { return stopping_ || round_ != seen; });
                if (stopping_) return;
                seen = round_;
                if (!job_ || worker > wanted_) continue;
                job = job_;
                ++job->working;
            }
            job->Work(worker);
            const std::lock_guard<std::mutex> hold(lock_);
            if (--job->working == 0) done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> helpers_;
    Job* job_ = nullptr;
    unsigned wanted_ = 0, round_ = 0;
    bool stopping_ = false;
};

thread_local bool TaskHelpers::nested = false;

namespace {

// The helpers a KeptThreads on this thread keeps, if any, and its count.
thread_local TaskHelpers* kept = nullptr;
thread_local unsigned keptThreads = 0;

}  // namespace

unsigned WorkerThreads() { return keptThreads ? keptThreads : DefaultThreadCount(); }

KeptThreads::KeptThreads(unsigned threads)
{
    if (kept) return;  // an outer one keeps them already
    keptThreads = std::min(threads, kMaxWorkerThreads);
    helpers_ = std::make_unique<TaskHelpers>();
    kept = helpers_.get();
}

KeptThreads::~KeptThreads()
{
    if (!helpers_) return;
    kept = nullptr;
    keptThreads = 0;
}

void RunTasks(unsigned tasks, unsigned threads, const Task& task)
{
    TaskHelpers::Job job;
    job.tasks = tasks, job.task = &task;
    const unsigned wanted = std::min(threads, tasks);
    if (wanted <= 1 || TaskHelpers::nested) {
        job.Work(0);
    } else if (kept) {
        kept->Run(job, wanted);
    } else {
        TaskHelpers helpers;  // for this call only
        helpers.Run(job, wanted);
    }
    if (job.error) std::rethrow_exception(job.error);
}

void RunChunks(size_t items, size_t perChunk, unsigned threads,
               const std::function<void(size_t begin, size_t end, unsigned worker)>& chunk)
{
    const unsigned chunks = unsigned((items + perChunk - 1) / perChunk);
    RunTasks(chunks, threads, [&](unsigned c, unsigned worker) {
        chunk(c * perChunk, std::min(items, (c + 1) * perChunk), worker);
    });
}

}  // namespace Orbim
