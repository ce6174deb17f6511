// Wildcard matching, directory walking and the File statement's expansion.
#pragma once

#include <string>
#include <vector>

// Visitors return false to stop the walk (after printing their own message).
using PathVisitor = bool (*)(const std::string& path, void* data);

// Every directory whose listing was read, as given to the listing, in the
// order read; filled by DirectoryList.  A change to any of them (a file added
// or removed) can change the expansion, so a build depends on them.
extern std::vector<std::string> gListedDirectories;
void ResetListedDirectories();

bool WildCardCmp(const char* pattern, const char* text);
bool DirectoryList(const char* dir, PathVisitor visit, void* data);
bool PathGlobbing(const char* pattern, PathVisitor visit, void* data);
// Calls callback(relative path beginning with "/", context) for every regular
// file below hostRoot matched by name, dropping names matched by a reject pattern.
bool ForeachFile(const char* hostRoot, const char* name, const std::vector<std::string>& rejects,
                 PathVisitor callback, void* context);
