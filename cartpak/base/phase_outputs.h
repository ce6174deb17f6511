// The outputs of one phase: a file cartpak writes is never rewritten in place.
// It is written as a new pending file beside its final name and renamed over
// that name only once the whole phase that makes it has succeeded, so a failed
// or interrupted run leaves the earlier file, or its absence, exactly as it was.
//
//   PhaseOutputs outputs(diag);                    // owned by the phase
//   outputs::PendingOutput* rom = outputs.Begin("game.srl");   // .game.srl.<pid>-<n>.tmp
//   ... write through rom->fd() (or an OutputFile over it) ...
//   outputs.Commit();                              // renamed over game.srl
//
// The files are the pending outputs of outputs/pending_output.h, which also
// enters them in the signal-cleanup registry so that a stopping signal or the
// exit removes them; the set owns their handles until the phase commits them,
// and abandons what is left when it goes.
#pragma once

#include <deque>
#include <outputs/pending_output.h>
#include <string>

#include "base/diagnostics.h"

class PhaseOutputs {
 public:
  // The set's messages go to the phase's sink.
  explicit PhaseOutputs(Diagnostics& diag) : diag_(diag) {}
  ~PhaseOutputs() { Abandon(); }
  // The handles stay where they are: steps keep pointers to them.
  PhaseOutputs(const PhaseOutputs&) = delete;
  PhaseOutputs& operator=(const PhaseOutputs&) = delete;

  // A new pending file for the final name, open for reading and writing (its
  // descriptor is the handle's); nullptr after "Can't write '%s'".  A name
  // whose replacement is already pending gets a new pending file, which
  // supersedes the older one.
  outputs::PendingOutput* Begin(const char* finalName);
  // Like Begin, the pending file starting as a copy of the current file
  // (cloned where the file system can); nullptr after "Can't read '%s'" or
  // "Can't write '%s'".
  outputs::PendingOutput* BeginCopy(const char* finalName);

  // The phase's sink, which the streams over the set's outputs report to.
  Diagnostics& diag() const { return diag_; }

  // The name to open for the newest contents of a file: its pending file while
  // its replacement is pending here, the name itself otherwise.
  std::string PendingPath(const char* name) const;

  // Renames every pending file over its final name, in the order the
  // replacements began; on the first failure prints "Can't write '%s'",
  // removes the rest and returns false.
  bool Commit();
  // Removes every pending file (trace "Delete '%s'\n" with its name).
  void Abandon();

 private:
  outputs::PendingOutput* Keep(outputs::PendingOutput output);

  Diagnostics& diag_;
  // In the order the replacements began; a deque, so that the handles given
  // out stay in place as more are added.
  std::deque<outputs::PendingOutput> pending_;
};
