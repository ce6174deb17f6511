// Memory that never comes back empty.  Buffers are std::vector / std::string;
// a program installs the handler, and a failed allocation anywhere then ends
// it with "Error: Can't allocate memory." and status 10.  Without the handler
// (cartpak as a library) a failed allocation throws std::bad_alloc, which the
// run's entry turns into that message and status.
#pragma once

// The message of exhausted memory.
constexpr const char* kMsgOutOfMemory = "Can't allocate memory.";

// For a program's start only: a library leaves its caller's handler alone.
void InstallOutOfMemoryHandler();
// A failed allocation outside operator new (the cryptographic library's) goes
// the way a failed new goes: the program's handler, else std::bad_alloc.
[[noreturn]] void OutOfMemory();
