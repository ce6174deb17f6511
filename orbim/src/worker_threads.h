// The threads a conversion's parallel steps run on.  A step splits its work
// into tasks whose results do not depend on which thread ran them or in what
// order, so the output is the same for any number of threads.
#pragma once

#include <functional>

namespace Orbim {

// kThreadsVariable (ORBIM_THREADS), when it holds a number from 1 to kMaxWorkerThreads; otherwise
// the number of cores.  Read at each call, so a program may set it before
// converting (orbimconv does when it converts several pictures at once).
unsigned WorkerThreads();

constexpr unsigned kMaxWorkerThreads = 256;

// Runs task(t, worker) for t from 0 to tasks - 1, each once, on up to
// `threads` threads, the calling one among them (worker 0; the others are 1
// to threads - 1, so a task may use memory of its worker's own).  Each thread
// takes the next task not yet taken; with one thread they run in order on
// the calling thread.  An exception a task throws is thrown again here, once
// every thread has stopped.
void RunTasks(unsigned tasks, unsigned threads,
              const std::function<void(unsigned task, unsigned worker)>& task);

}  // namespace Orbim
