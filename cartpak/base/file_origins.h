// Where the spec file named a host file, so that a message about a file that
// cannot be used can point at the statement:
//
//   Error: Can't read 'bin/arm9_defs.sbin'
//     (from title.rsf line 12)
//
// The scanner notes the line of every text value it reads; the steps that
// derive a host path from such a value note the derived path under the same
// line.  The first note of a path wins.  The notes belong to the run: they
// are kept with the run's messages, in its Diagnostics sink.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class Diagnostics;

// The notes of one run, kept with its messages (Diagnostics::Origins): the
// run's parse fills them, the messages of any later step read them.  Notes
// and lookups may come from several threads.
class FileOrigins {
 public:
  FileOrigins();
  ~FileOrigins();
  FileOrigins(const FileOrigins&) = delete;
  FileOrigins& operator=(const FileOrigins&) = delete;

  // Starts the notes of a spec file; the earlier notes are dropped.
  void Begin(const std::string& specFile);
  // Notes that `path` stands on `line` of the spec file.
  void Note(std::string_view path, int line);
  // The line noted for a path, 0 when it has none.
  int Line(std::string_view path);
  // Notes `derived` on the line of `from`, when `from` has a note.
  void NoteDerived(std::string_view derived, std::string_view from);
  std::string SpecFile();

 private:
  class Notes;
  std::mutex mutex_;
  std::unique_ptr<Notes> notes_;
};

// "  (from <spec file> line <n>)\n" to the sink when the path has a note in
// the sink's origins; nothing otherwise.
void ShowFileOrigin(Diagnostics& diag, std::string_view path);
// "  (from <spec file> line <n>)\n" for a statement's own line.
void ShowSpecLine(Diagnostics& diag, int line);
// "  (<statement> takes: <values>)\n" after a message about a value outside a set.
void ShowValuesTaken(Diagnostics& diag, const char* statement, const std::string& values);
