// The read-ahead thread.  It stays at most kFilesAhead files in front of the
// writer, so the files it hints at are still in the cache when their turn
// comes, and it ends with the image phase.
#include "image/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "format/list_file_syntax.h"
#include "image/image_writer.h"

namespace {
constexpr std::size_t kFilesAhead = 16;

// The host path of an F line, or an empty string.
std::string HostPathOf(const std::string& line) {
  unsigned long start, end, padding, fileId, slot, time, align, fixed;
  char host[kListFieldMax + 1];
  char romPath[kListFieldMax + 1];
  int fields = std::sscanf(line.c_str(), kListFileScan, &start, &end, &padding, &fileId, &slot, host, romPath,
                           &time, &align, &fixed);
  return fields >= 6 ? host : "";
}

void Hint(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  ::close(fd);
}
}  // namespace

ReadAhead::ReadAhead(const char* listText) : text_(listText), thread_([this] { Run(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  moved_.notify_all();
  thread_.join();
}

void ReadAhead::Reached(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_ = count;
  }
  moved_.notify_all();
}

bool ReadAhead::WaitForRoom(std::size_t fileLine) {
  std::unique_lock<std::mutex> lock(mutex_);
  moved_.wait(lock, [&] { return ending_ || fileLine < reached_ + kFilesAhead; });
  return !ending_;
}

void ReadAhead::Run() {
  std::size_t fileLine = 0;
  for (const char* cursor = text_; *cursor != '\0';) {
    const char* newline = std::strchr(cursor, '\n');
    const std::size_t length = newline ? std::size_t(newline - cursor) : std::strlen(cursor);
    if (*cursor == 'F') {
      if (!WaitForRoom(fileLine++)) return;
      const std::string path = HostPathOf(std::string(cursor, length));
      if (gImageSpecInputs.hostFiles.count(path)) Hint(path);
    }
    cursor += length + (newline ? 1 : 0);
  }
}
