// The list file reader of the image phase.  A list file names, in ROM order,
// every range of the image:
//
//   T,"/home/me/title"
//   H,"main_header.sbin","main_files.sbin",3
//   F,00004000,00004a20,00,ffff,0008,"bin/main.sbin","*",5f1c0a3e,512,0
//   P,0001c000,0001c400,ff
//   #
//
// Only T (change directory), H (header and file count), F (one placed item)
// and P (a fill range) lines do anything; every other line is passed over.
// Fields are scanned with fixed widths, so an over-long field makes its line
// fail.  Ranges must move forward: a line starting before the current image
// position, ending before it starts, or coming before the H line, is a wrong
// line, since no list file the list phase writes has one and accepting it
// would overwrite or grow what is already placed.
#include "image/list_file_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "base/messages.h"
#include "base/worker_pool.h"
#include "format/list_file_syntax.h"
#include "format/rom_tables.h"
#include "image/image_writer.h"
#include "image/read_ahead.h"

namespace {
constexpr const char* kMsgChdir = "Can't change directory to '%s'. '%s' line:%d";
// Image offsets are 32-bit words in the header and the allocation table.
constexpr unsigned long kMaxRomOffset = 0xFFFFFFFF;

bool WrongFormat(ImageWriter& writer) {
  const ListPlace& place = writer.place();
  return error(writer.diag(), kListWrongFormatMessage, place.listPath.c_str(), place.lineNumber);
}

// One call per character, so it is skipped whole unless tracing.
void TraceLine(Diagnostics& diag, const ListPlace& place, const char* line, std::size_t length) {
  if (!TraceOn(diag)) return;
  trace(diag, "MLF Line%4d [", place.lineNumber);
  for (std::size_t i = 0; i < length; ++i)
    if (std::isprint(static_cast<unsigned char>(line[i]))) trace(diag, "%c", line[i]);
  trace(diag, "]\n");
}

// The host paths are looked up below the title directory rather than by
// changing the process's directory, which the rest of the run (and any other
// run in the process) keeps.  The directory is refused where a change into
// it would have failed, errno holding the reason the change would give.
bool CanEnterDirectory(const char* path) {
  struct stat status;
  if (::stat(path, &status) != 0) return false;
  if (!S_ISDIR(status.st_mode)) return errno = ENOTDIR, false;
  return ::access(path, X_OK) == 0;
}

bool ReadTopLine(const char* line, ImageWriter& writer) {
  ListPlace& place = writer.place();
  char path[kListFieldMax + 1];
  if (std::sscanf(line, kListTopScan, path) < 1) return WrongFormat(writer);
  trace(writer.diag(), "TOP>>         : %s\n", path);
  if (!CanEnterDirectory(path))
    return systemError(writer.diag(), kMsgChdir, path, place.listPath.c_str(), place.lineNumber);
  place.titleDirectory = path;
  return true;
}

bool ReadHeaderLine(const char* line, ImageWriter& writer) {
  char headerFile[kListFieldMax + 1];
  char namesFile[kListFieldMax + 1];
  unsigned long count = 0;
  if (std::sscanf(line, kListHeaderScan, headerFile, namesFile, &count) < 3)
    return WrongFormat(writer);
  trace(writer.diag(), "HED>>%8lu : %s %s\n", count, headerFile, namesFile);
  if (count > kMaxFileIds) return WrongFormat(writer);
  return writer.LoadHeader(headerFile, count);
}

// A range may only start at or after the current image position.
bool RangeMovesForward(const ImageWriter& writer, unsigned long start, unsigned long end) {
  return writer.HeaderLoaded() && start >= writer.position() && end >= start && end <= kMaxRomOffset;
}

// With read-ahead, the host files it opened come with their descriptors.
struct Reading {
  ImageWriter& writer;
  std::optional<ReadAhead> ahead;
  std::size_t fileLines = 0;  // F lines handled
};

bool ReadFileLine(const char* line, Reading& reading) {
  ImageWriter& writer = reading.writer;
  unsigned long start, end, padding, fileId, slot, time, align, fixed;
  char host[kListFieldMax + 1];
  char romPath[kListFieldMax + 1];
  int fields = std::sscanf(line, kListFileScan, &start, &end, &padding, &fileId, &slot, host, romPath, &time,
                           &align, &fixed);
  if (fields < 10 || !RangeMovesForward(writer, start, end)) return WrongFormat(writer);
  writer.RecordPlacement(start, end, fileId, slot);
  PlacedItem item;
  item.start = start;
  item.end = end;
  item.padding = static_cast<std::uint8_t>(padding);
  item.fileId = fileId;
  item.headerSlot = slot;
  item.hostPath = host;
  item.hostTime = time;
  if (item.hostPath == kFileAllocPath) return writer.PlaceAllocationTable(item);
  return writer.CopyHostFile(item, reading.ahead ? reading.ahead->TakeOpened(reading.fileLines, item.hostPath) : -1);
}

bool ReadPadLine(const char* line, ImageWriter& writer) {
  unsigned long start, end, byte;
  int fields = std::sscanf(line, kListPadScan, &start, &end, &byte);
  if (fields >= 3) trace(writer.diag(), "PAD>>%08lx :%8ld : %02lx\n", start, long(end - start), byte);
  if (fields < 3 || !RangeMovesForward(writer, start, end)) return WrongFormat(writer);
  return writer.FillUpTo(end, static_cast<std::uint8_t>(byte));
}

bool ReadLine(const std::string& line, Reading& reading) {
  switch (line.empty() ? '\0' : line[0]) {
    case 'T': return ReadTopLine(line.c_str(), reading.writer);
    case 'H': return ReadHeaderLine(line.c_str(), reading.writer);
    case 'F': return ReadFileLine(line.c_str(), reading);
    case 'P': return ReadPadLine(line.c_str(), reading.writer);
    default: return true;
  }
}
}  // namespace

// With worker threads, the host files are opened and read ahead of the
// writer, which copies each from the descriptor the reader hands it; the
// reader starts at the first F line, once a T line has set the directory.
bool ReadListFile(const char* text, const char* listPath, ImageWriter& writer) {
  ListPlace& place = writer.place();
  place.listPath = NameOrStar(listPath);
  place.lineNumber = 0;
  const bool readAhead = writer.threads() > 1 && !writer.spec().hostFiles.empty();
  Reading reading{writer, std::nullopt, 0};
  for (const char* cursor = text; *cursor != '\0';) {
    const char* newline = std::strchr(cursor, '\n');
    std::size_t length = newline ? std::size_t(newline - cursor) : std::strlen(cursor);
    std::string line(cursor, length);
    ++place.lineNumber;
    TraceLine(writer.diag(), place, line.data(), line.size());
    if (readAhead && !reading.ahead && line[0] == 'F')
      reading.ahead.emplace(cursor, place.titleDirectory, writer.spec().hostFiles);
    if (!ReadLine(line, reading)) return false;
    if (line[0] == 'F' && reading.ahead) reading.ahead->Reached(++reading.fileLines);
    cursor += length + (newline ? 1 : 0);
  }
  return true;
}
