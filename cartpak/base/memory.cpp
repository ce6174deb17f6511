// Memory that never comes back empty.  Instead of a test after every
// allocation, the program's new-handler turns exhaustion anywhere into the
// fixed message and status 10.
#include "memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "messages.h"

namespace {
// Written without allocating: there may be no memory left to format it in.
void EndTheProgram() {
  std::fputs("Error: ", stderr);
  std::fputs(kMsgOutOfMemory, stderr);
  std::fputc('\n', stderr);
  std::fflush(stdout);
  // The exit removes the pending files of the outputs that can no longer be
  // completed (phase_outputs.h).
  std::exit(kExitInternal);
}
}  // namespace

void OutOfMemory() {
  if (std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

void InstallOutOfMemoryHandler() { std::set_new_handler(EndTheProgram); }
