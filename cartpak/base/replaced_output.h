// Replaced outputs: a file cartpak writes is never rewritten in place.  It is
// written as a new pending file beside its final name and renamed over that
// name only once the whole run step that makes it has succeeded, so a failed or
// interrupted run leaves the earlier file, or its absence, exactly as it was.
//
//   const int fd = BeginReplacement("game.srl");   // .game.srl.<pid>-<n>.tmp
//   ... write, reopen by PendingPath("game.srl") ...
//   CommitReplacements();                          // renamed over game.srl
//
// Every pending file is registered until it is renamed or removed.  Whatever is
// still registered when the process ends (a failure, a fatal exit with status 2
// or 10) is removed, and so it is when SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE
// stops the run, after which the signal takes its default action.  A SIGKILL can
// leave at most a pending file, whose dot name no later build picks up.
//
// A final name that is a symbolic link replaces the file the link points to and
// keeps the link.  A final name that exists but is no regular file (a device, a
// pipe) has nothing to replace: it is written directly.  A replaced file keeps
// its mode (and, where permitted, its owner); a file the user may not write is
// refused as before.  CARTPAK_FSYNC=1 makes every rename durable: the pending
// file is synced before it and the directory after it.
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
