// peak_launcher FD COMMAND [ARG...]: runs COMMAND as a child of its own and
// writes the child's peak resident memory in KiB to descriptor FD, then exits
// with the child's status (128 + signal when a signal ended it).
//
// The benchmarks measure through it because a process's peak memory carries
// over an exec: a command started straight from a benchmark would report the
// benchmark's own peak whenever that is the larger.  The child of this small
// program starts from this program's few pages, so its figure is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FD COMMAND [ARG...]\n", argv[0]);
    return 2;
  }
  const int reportFd = std::atoi(argv[1]);
  const pid_t child = fork();
  if (child < 0) return 127;
  if (child == 0) {
    close(reportFd);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return 127;
  dprintf(reportFd, "%ld\n", usage.ru_maxrss);
  close(reportFd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
