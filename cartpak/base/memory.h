// Memory that never comes back empty: exhaustion ends the program with status 10.
// Buffers are std::vector / std::string; the new-handler turns a failed
// allocation anywhere into "Error: Can't allocate memory." and status 10.
#pragma once

void InstallOutOfMemoryHandler();
[[noreturn]] void OutOfMemory();
