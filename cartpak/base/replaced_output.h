// Replaced outputs: a file cartpak writes is never rewritten in place.  It is
// written as a new pending file beside its final name and renamed over that
// name only once the whole run step that makes it has succeeded, so a failed or
// interrupted run leaves the earlier file, or its absence, exactly as it was.
//
//   const int fd = BeginReplacement("game.srl");   // .game.srl.<pid>-<n>.tmp
//   ... write, reopen by PendingPath("game.srl") ...
//   CommitReplacements();                          // renamed over game.srl
//
// The files are the pending outputs of outputs/pending_output.h (which also
// removes them on a stopping signal or exit); this module keeps the handles of
// a run's pending files until their phase commits or abandons them.
#pragma once

#include <string>

// Opens a new pending file for the final name, for reading and writing, and
// returns its descriptor (the caller closes it), or -1 after "Can't write '%s'".
// A name whose replacement is already pending gets a new pending file, which
// supersedes the older one.
int BeginReplacement(const char* finalName);

// Like BeginReplacement, with the pending file starting as a copy of the
// current file (cloned where the file system can); false after "Can't read
// '%s'" or "Can't write '%s'".
bool BeginCopyReplacement(const char* finalName);

// The name to open for the newest contents of a file: its pending file while
// its replacement is pending, the name itself otherwise.
std::string PendingPath(const char* name);

// Renames every pending file over its final name, in the order the
// replacements began; on the first failure prints "Can't write '%s'", removes
// the rest and returns false.
bool CommitReplacements();

// Removes every pending file (trace "Delete '%s'\n" with its name).
void AbandonReplacements();
