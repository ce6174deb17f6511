// The fields of the list file lines that name host files, scanned the one way
// both the image phase and the dependency listing read them.
#pragma once

#include <cstddef>
#include <string>

// "*FILEALLOC" as an F line's host path: the file allocation table, which the
// image writer makes itself rather than copying a host file.
inline constexpr const char* kFileAllocPath = "*FILEALLOC";
// A line that does not scan (list path, line number).
inline constexpr const char* kMsgWrongListLine = "Wrong format list file '%s' line:%d";
// The longest quoted field a line may hold.
inline constexpr std::size_t kListFieldMax = 1024;

struct FileLineFields {
  unsigned long start = 0, end = 0, padding = 0, fileId = 0, slot = 0;
  std::string hostPath, romPath;
  unsigned long hostTime = 0, align = 0, fixed = 0;
};

// T line: the directory the list phase ran in.  False when the line does not
// hold the path.
bool ScanTopLine(const char* line, std::string& dir);
// F line: false unless all ten fields are there.
bool ScanFileLine(const char* line, FileLineFields& fields);
