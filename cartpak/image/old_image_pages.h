// The cached pages of the image modify mode replaces.
//
// The pending copy is a clone of the image or a copy made in the kernel; its
// own pages are new.  The old image's cached pages are no use once the copy
// is made, and the rename over the image frees all of them on the run's own
// thread (a gigabyte in several milliseconds, more than everything else a
// small replacement costs).  Dropping them on a few threads while the digest
// step and the signature run leaves the rename next to nothing to free.  Only
// the page cache is touched, never the file; one thread does nothing.
#pragma once

#include <thread>
#include <vector>

class OldImagePages {
 public:
  // Starts dropping the cached pages of the file `path` names.
  OldImagePages(const char* path, unsigned threads);
  OldImagePages(const OldImagePages&) = delete;
  OldImagePages& operator=(const OldImagePages&) = delete;
  // Waits until they are dropped.
  ~OldImagePages();

 private:
  int fd_ = -1;
  std::vector<std::thread> droppers_;
};
