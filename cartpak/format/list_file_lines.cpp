// Quoted fields are scanned with a fixed width: an over-long field makes its
// line fail rather than overrun, except the T line's path, which is cut.
#include "format/list_file_lines.h"

#include <cstdio>

bool ScanTopLine(const char* line, std::string& dir) {
  char path[kListFieldMax + 1];
  if (std::sscanf(line, "T,\"%1024[^\"\n]\"", path) < 1) return false;
  dir = path;
  return true;
}

bool ScanFileLine(const char* line, FileLineFields& f) {
  char host[kListFieldMax + 1];
  char romPath[kListFieldMax + 1];
  const int fields = std::sscanf(line, "F,%08lx,%08lx,%02lx,%04lx,%04lx,\"%1024[^\"\n]\",\"%1024[^\"\n]\",%08lx,%lu,%lu",
                                 &f.start, &f.end, &f.padding, &f.fileId, &f.slot, host, romPath, &f.hostTime,
                                 &f.align, &f.fixed);
  if (fields < 10) return false;
  f.hostPath = host;
  f.romPath = romPath;
  return true;
}
