// Read-ahead of the host files a list file names.
//
// On a cold page cache each host file's first read waits for the disk, one
// file after another.  A reader thread walks the list file's F lines a few
// files ahead of the writer and asks the kernel to start reading each one
// (POSIX_FADV_WILLNEED), so the disk works while the writer copies.  It
// keeps each file open and hands the descriptor to the writer, so a file is
// opened once.  Only files the list phase of this run found regular are
// touched: a file named by a list file alone is opened by nobody before the
// writer has looked at it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "hostfs/paths.h"

class ReadAhead {
 public:
  // Starts the reader over the lines of `listText`, which must outlive it, as
  // do the `carried` files it reads ahead; relative host paths lie below
  // `titleDirectory`.
  ReadAhead(const char* listText, std::string titleDirectory,
            const std::unordered_map<std::string_view, HostFileFacts>& carried);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  // The writer has handled `count` F lines.
  void Reached(std::size_t count);
  // The writer starts on F line `fileLine` (from 0), a copy of `path`: the
  // descriptor the reader opened for it, which the caller now owns, or -1
  // (the writer opens the file itself, and the reader leaves it alone).
  int TakeOpened(std::size_t fileLine, const std::string& path);

 private:
  static constexpr std::size_t kFilesAhead = 16;
  // One F line the reader has taken on.
  struct Slot {
    std::size_t fileLine = SIZE_MAX;
    bool opening = false;
    int fd = -1;
    std::string path;
  };

  void Run();
  bool WaitForRoom(std::size_t fileLine);
  bool Claim(std::size_t fileLine);
  void Opened(std::size_t fileLine, int fd, std::string path);

  const char* text_;
  const std::string titleDirectory_;
  const std::unordered_map<std::string_view, HostFileFacts>& carried_;
  std::mutex mutex_;
  std::condition_variable moved_;
  std::size_t reached_ = 0;  // F lines the writer has handled
  std::size_t taken_ = 0;    // F lines the writer has started on
  Slot slots_[kFilesAhead];  // by F line, modulo their count
  bool ending_ = false;
  std::thread thread_;
};
