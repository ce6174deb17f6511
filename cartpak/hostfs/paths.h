// Path algebra: one normal form for host and ROM paths.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "base/diagnostics.h"
#include "base/run_settings.h"

enum class PathKind { Failure, RegularFile, Directory };

std::string NormalizePath(Diagnostics& diag, const char* path, bool resolve);
std::string GetSrcPath(Diagnostics& diag, const char* dir, const char* name);
// GetSrcPath(dir, name) for the names read from one directory: the first
// plain name's path shows the directory's normal form (kept in normalDir,
// empty at first), and later plain names are joined to it without
// normalizing again.
std::string GetEntrySrcPath(Diagnostics& diag, const char* dir, std::string& normalDir, const char* name);
std::string GetDestPath(Diagnostics& diag, const char* dir, const char* name);
void StripDotSlash(std::string& path);
std::string Slashes(const char* path);
void ToSlashes(std::string& path);  // Slashes in place
std::string ChangeExtension(const char* path, const char* ext);
std::string DirPart(const char* path);
std::string BasePart(const char* path);
PathKind ClassifyPath(Diagnostics& diag, const char* path);
// stat() with ClassifyPath's message when it fails.
bool PathStatus(Diagnostics& diag, const char* path, struct stat& status);
// The same for `path` looked up as `name` inside the open directory `dirFd`
// (the directory part of `path`), which spares the kernel the walk from the
// current directory.
bool PathStatusAt(Diagnostics& diag, int dirFd, const char* name, const char* path, struct stat& status);
// What one stat of a regular host file told: carried with the file so that no
// later step has to ask again.
struct HostFileFacts {
  std::uint64_t size = 0;
  std::uint32_t time = 0;  // modification time, as the list file records it
};
// ClassifyPath on a status already obtained (stat failures are the caller's).
PathKind ClassifyStatus(Diagnostics& diag, const char* path, const struct stat& status);
// The current directory into `directory`; false after "Can't access current
// directory", which ends the run with status 10.
bool CurrentDirectory(Diagnostics& diag, std::string& directory);
// The program's name from the first command-line word (the name its usage
// text and messages show) and the directory of the running executable (where
// its settings files are).
ProgramRecord ProgramPaths(const char* firstWord);
