// Wildcard matching, directory walking and the File statement's expansion.
#pragma once

#include <string>
#include <vector>

#include "hostfs/paths.h"

// Visitors return false to stop the walk (after printing their own message).
using PathVisitor = bool (*)(const std::string& path, void* data);
// A match of PathGlobbing, with the status its existence check found.
using MatchVisitor = bool (*)(const std::string& path, const struct stat& status, void* data);
// A regular file of ForeachFile, with what its one stat told; the path is the
// visitor's to keep.
using FileVisitor = bool (*)(std::string path, const HostFileFacts& facts, void* context);

// Every directory whose listing was read, as given to the listing, in the
// order read; filled by DirectoryList.  A change to any of them (a file added
// or removed) can change the expansion, so a build depends on them.
extern std::vector<std::string> gListedDirectories;
void ResetListedDirectories();

bool WildCardCmp(const char* pattern, const char* text);
bool DirectoryList(const char* dir, PathVisitor visit, void* data);
bool PathGlobbing(const char* pattern, MatchVisitor visit, void* data);
// Calls callback(relative path beginning with "/", facts, context) for every
// regular file below hostRoot matched by name, dropping names matched by a
// reject pattern.  Every path met is stat'ed once.
bool ForeachFile(const char* hostRoot, const char* name, const std::vector<std::string>& rejects,
                 FileVisitor callback, void* context);
