// Path algebra: one normal form for host and ROM paths.
#pragma once

#include <string>

enum class PathKind { Failure, RegularFile, Directory };

std::string NormalizePath(const char* path, bool resolve);
std::string GetSrcPath(const char* dir, const char* name);
std::string GetDestPath(const char* dir, const char* name);
void StripDotSlash(std::string& path);
std::string Slashes(const char* path);
std::string ChangeExtension(const char* path, const char* ext);
std::string DirPart(const char* path);
std::string BasePart(const char* path);
PathKind ClassifyPath(const char* path);
// The current directory; exits 10 after "Can't access current directory".
std::string CurrentDirectory();
// Sets gProgram from the first command-line word (the name shown in the usage
// text) and the running executable (the directory of the settings files).
void SetProgramPaths(const char* firstWord);
