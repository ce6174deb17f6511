// Messages, trace and the fixed exit statuses shared by every cartpak step.
//
// Every step prints its own message where the failure happens and returns
// failure; callers add nothing.  `return error(diag, "Can't read '%s'", name);`
// is the usual shape: error() writes "Error: <message>\n" to the run's sink
// (base/diagnostics.h) and returns false.
#pragma once

#include <cstdarg>

#include "base/diagnostics.h"

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitFailure = 1,      // any reported failure, and the usage text
  kExitScanner = 2,      // fatal condition of the spec scanner
  kExitInternal = 10,    // memory exhausted, current directory unreadable, inconsistent tree
};

// Each form writes to the run's sink (base/diagnostics.h).

// "Error: " + message + "\n"; always returns false.
bool error(Diagnostics& diag, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool verror(Diagnostics& diag, const char* format, va_list args);

// error() with the system's reason for the failure errno holds: "Error: Can't
// write 'game.srl': No space left on device".  Call it right after the failed
// call; errno 0 (a file that ended early) reads "unexpected end of file".
bool systemError(Diagnostics& diag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "Warning: " + message + "\n".
void warning(Diagnostics& diag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A message written whole, without prefix or added newline ("Stop.\n").
void message(Diagnostics& diag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The system's text for errno `reason`; "unexpected end of file" for 0 (a
// file that ended before the bytes a read asked for).
const char* SystemReason(int reason);

// "<program>: <file>: <reason>\n" in the companions' form, the line that
// gives the system's reason beside a message whose own text has no place for
// it ("Can't open title.rsf").
void fileReason(Diagnostics& diag, const char* path, int reason);

// "Stop.\n", written after a failure that ends the run's options or list
// phase; always returns false.
bool stop(Diagnostics& diag);

// Written unchanged while the sink's trace switch (-d) is on.
void trace(Diagnostics& diag, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool TraceOn(const Diagnostics& diag);

// error(), then ends the run with one of the fixed statuses (2 or 10):
// nothing more is printed, and the program exits with it once the steps have
// returned (Diagnostics::EndRun).  Always returns false.
bool fatal(Diagnostics& diag, ExitStatus status, const char* format, ...) __attribute__((format(printf, 3, 4)));

// "*" for an absent name, the name otherwise.
const char* NameOrStar(const char* name);
