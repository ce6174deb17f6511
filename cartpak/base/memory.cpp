// Memory that never comes back empty.  Buffers are standard containers, so
// instead of a test after every allocation one new-handler turns exhaustion
// anywhere into the fixed message and status 10.
#include "memory.h"

#include <new>

#include "messages.h"

namespace {
constexpr const char* kOutOfMemory = "Can't allocate memory.";

void OnAllocationFailure() { OutOfMemory(); }
}  // namespace

// The exit removes the pending files of the outputs that can no longer be
// completed (phase_outputs.h).
void OutOfMemory() { fatal(kExitInternal, "%s", kOutOfMemory); }

void InstallOutOfMemoryHandler() { std::set_new_handler(OnAllocationFailure); }
