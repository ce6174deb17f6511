// The read-ahead thread.  It stays at most kFilesAhead files in front of the
// writer, so the files it hints at are still in the cache when their turn
// comes (and at most that many are open), and it ends with the image phase.
// A line the writer reaches first is the writer's: the reader skips it, and
// the writer waits only for a file the reader is opening at that moment.
#include "image/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/file_helpers.h"

#include "format/list_file_syntax.h"

namespace {

// The host path of an F line, or an empty string.
std::string HostPathOf(const std::string& line) {
  unsigned long start, end, padding, fileId, slot, time, align, fixed;
  char host[kListFieldMax + 1];
  char romPath[kListFieldMax + 1];
  int fields = std::sscanf(line.c_str(), kListFileScan, &start, &end, &padding, &fileId, &slot, host, romPath,
                           &time, &align, &fixed);
  return fields >= 6 ? host : "";
}

// Opened as the writer opens it, then hinted.
int OpenAndHint(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  return fd;
}
}  // namespace

ReadAhead::ReadAhead(const char* listText, std::string titleDirectory,
                     const std::unordered_map<std::string_view, HostFileFacts>& carried)
    : text_(listText), titleDirectory_(std::move(titleDirectory)), carried_(carried), thread_([this] { Run(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  moved_.notify_all();
  thread_.join();
  for (Slot& slot : slots_)
    if (slot.fd >= 0) ::close(slot.fd);
}

void ReadAhead::Reached(std::size_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    reached_ = count;
  }
  moved_.notify_all();
}

int ReadAhead::TakeOpened(std::size_t fileLine, const std::string& path) {
  std::unique_lock<std::mutex> lock(mutex_);
  taken_ = std::max(taken_, fileLine + 1);
  Slot& slot = slots_[fileLine % kFilesAhead];
  moved_.wait(lock, [&] { return slot.fileLine != fileLine || !slot.opening; });
  if (slot.fileLine != fileLine || slot.path != path) return -1;
  return std::exchange(slot.fd, -1);
}

bool ReadAhead::WaitForRoom(std::size_t fileLine) {
  std::unique_lock<std::mutex> lock(mutex_);
  moved_.wait(lock, [&] { return ending_ || fileLine < reached_ + kFilesAhead; });
  return !ending_;
}

// Takes the line's slot unless the writer is there first; a descriptor the
// slot still holds was for a line the writer opened itself.
bool ReadAhead::Claim(std::size_t fileLine) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fileLine < taken_) return false;
  Slot& slot = slots_[fileLine % kFilesAhead];
  if (slot.fd >= 0) ::close(slot.fd);
  slot = Slot{fileLine, true, -1, {}};
  return true;
}

void ReadAhead::Opened(std::size_t fileLine, int fd, std::string path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot& slot = slots_[fileLine % kFilesAhead];
    slot.opening = false;
    slot.fd = fd;
    slot.path = std::move(path);
  }
  moved_.notify_all();
}

void ReadAhead::Run() {
  std::size_t fileLine = 0;
  for (const char* cursor = text_; *cursor != '\0';) {
    const char* newline = std::strchr(cursor, '\n');
    const std::size_t length = newline ? std::size_t(newline - cursor) : std::strlen(cursor);
    if (*cursor == 'F') {
      const std::size_t line = fileLine++;
      if (!WaitForRoom(line)) return;
      std::string path = HostPathOf(std::string(cursor, length));
      if (carried_.count(path) && Claim(line)) Opened(line, OpenAndHint(PathBelow(titleDirectory_, path)), std::move(path));
    }
    cursor += length + (newline ? 1 : 0);
  }
}
