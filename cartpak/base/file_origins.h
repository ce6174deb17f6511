// Where the spec file named a host file, so that a message about a file that
// cannot be used can point at the statement:
//
//   Error: Can't read 'bin/arm9_defs.sbin'
//     (from title.rsf line 12)
//
// The scanner notes the line of every text value it reads; the steps that
// derive a host path from such a value note the derived path under the same
// line.  The first note of a path wins.
#pragma once

#include <string>
#include <string_view>

// Starts the notes of a spec file; the earlier notes are dropped.
void BeginFileOrigins(const std::string& specFile);
// Notes that `path` stands on `line` of the spec file.
void NoteFileOrigin(std::string_view path, int line);
// The line noted for a path, 0 when it has none.
int FileOriginLine(std::string_view path);
// Notes `derived` on the line of `from`, when `from` has a note.
void NoteDerivedOrigin(std::string_view derived, std::string_view from);
// "  (from <spec file> line <n>)\n" to standard error when the path has a
// note; nothing otherwise.
void ShowFileOrigin(std::string_view path);
// "  (from <spec file> line <n>)\n" for a statement's own line.
void ShowSpecLine(int line);
// "  (<statement> takes: <values>)\n" after a message about a value outside a set.
void ShowValuesTaken(const char* statement, const std::string& values);
