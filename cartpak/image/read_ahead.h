// Read-ahead of the host files a list file names.
//
// On a cold page cache each host file's first read waits for the disk, one
// file after another.  A reader thread walks the list file's F lines a few
// files ahead of the writer and asks the kernel to start reading each one
// (POSIX_FADV_WILLNEED), so the disk works while the writer copies.  Only
// files the list phase of this run found regular are touched: a file named
// by a list file alone is opened by nobody before the writer has looked at it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

class ReadAhead {
 public:
  // Starts the reader over the lines of `listText`, which must outlive it.
  explicit ReadAhead(const char* listText);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  // The writer has handled `count` F lines.
  void Reached(std::size_t count);

 private:
  void Run();
  bool WaitForRoom(std::size_t fileLine);

  const char* text_;
  std::mutex mutex_;
  std::condition_variable moved_;
  std::size_t reached_ = 0;
  bool ending_ = false;
  std::thread thread_;
};
