// Wildcard matching, directory walking and the File statement's expansion.
#pragma once

#include <string>
#include <vector>

#include "hostfs/paths.h"

// An entry DirectoryList hands its visitor, with its directory open when the
// listing could open it: a walk stats every entry it meets, and a stat
// relative to the directory costs the kernel one name lookup instead of one
// per component of the path.
struct ListedEntry {
  const std::string& path;
  int dirFd;           // -1 when the directory is not open
  std::size_t nameAt;  // the entry's name in `path`
  // The entry's status, as PathStatus gives it.
  bool Status(Diagnostics& diag, struct stat& status) const;
};

// Visitors return false to stop the walk (after printing their own message).
using PathVisitor = bool (*)(const ListedEntry& entry, void* data);
// A match of PathGlobbing, with the status its existence check found.
using MatchVisitor = bool (*)(const std::string& path, const struct stat& status, void* data);
// A regular file of ForeachFile, with what its one stat told; the path is
// valid during the call only (the visitor copies what it keeps).
using FileVisitor = bool (*)(const char* path, const HostFileFacts& facts, void* context);

bool WildCardCmp(const char* pattern, const char* text);
// Every directory whose listing DirectoryList reads is appended to `listed`
// as given to the listing, in the order read.  A change to any of them (a
// file added or removed) can change the expansion, so a build depends on them.
bool DirectoryList(Diagnostics& diag, const char* dir, PathVisitor visit, void* data, std::vector<std::string>& listed);
bool PathGlobbing(Diagnostics& diag, const char* pattern, MatchVisitor visit, void* data, std::vector<std::string>& listed);
// Calls callback(relative path beginning with "/", facts, context) for every
// regular file below hostRoot matched by name, dropping names matched by a
// reject pattern.  Every path met is stat'ed once.
bool ForeachFile(Diagnostics& diag, const char* hostRoot, const char* name, const std::vector<std::string>& rejects,
                 FileVisitor callback, void* context, std::vector<std::string>& listed);
