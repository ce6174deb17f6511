// The threads a conversion's parallel steps run on.  A step splits its work
// into tasks whose results do not depend on which thread ran them or in what
// order, so the output is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>

namespace Orbim {

constexpr unsigned kMaxWorkerThreads = 256;

// The thread count of the conversion running on this thread: the count its
// KeptThreads was given, else DefaultThreadCount() (orbim/threads.h).
unsigned WorkerThreads();

// Runs task(t, worker) for t from 0 to tasks - 1, each once, on up to
// `threads` threads, the calling one among them (worker 0; the others are 1
// to threads - 1, so a task may use memory of its worker's own).  Each thread
// takes the next task not yet taken; with one thread they run in order on
// the calling thread, and so do the tasks a task runs.  An exception a task
// throws is thrown again here, once every thread has stopped.  The other
// threads are started for the call and joined before it returns, unless a
// KeptThreads on the calling thread keeps them.
void RunTasks(unsigned tasks, unsigned threads,
              const std::function<void(unsigned task, unsigned worker)>& task);

// Runs chunk(begin, end, worker) over [0, items) in chunks of `perChunk`
// items (the last one shorter) with RunTasks.
void RunChunks(size_t items, size_t perChunk, unsigned threads,
               const std::function<void(size_t begin, size_t end, unsigned worker)>& chunk);

class TaskHelpers;

// One conversion's threads.  While one lives, WorkerThreads() on this thread
// is its count (0: the default), and the threads RunTasks starts on this
// thread wait for its next call instead of ending with each: a conversion
// makes many short parallel steps, and starting threads for each costs more
// than some of them save.  They are joined when it goes; an inner one inside
// an outer one on the same thread changes nothing.
class KeptThreads {
public:
    explicit KeptThreads(unsigned threads);
    ~KeptThreads();
    KeptThreads(const KeptThreads&) = delete;
    KeptThreads& operator=(const KeptThreads&) = delete;

private:
    std::unique_ptr<TaskHelpers> helpers_;
};

}  // namespace Orbim
