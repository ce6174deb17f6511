// cartpak: builds the ROM image of a title from its ROM spec file.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "command_line.h"

// The records of a run (the spec models, the file tree, the file origins)
// live until the process ends, so the run ends without destroying them: for a
// title of many files, freeing every item and name one by one costs a
// noticeable share of the run.  RunCartpak has already settled the pending
// outputs (what the exit handler would do); only the buffered streams are
// left to flush.  A leak check still runs in sanitizer builds.
int main(int argc, char** argv) {
  const int status = RunCartpak(argc, argv);
  std::cout.flush();
  std::cerr.flush();
  if (std::fflush(nullptr) != 0 && status == 0) return status;
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  _exit(status);
}
