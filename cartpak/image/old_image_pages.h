// The cached pages of the image a run replaces.
//
// The new image is a file of its own (in modify mode a clone of the old one
// or a copy made in the kernel), with pages of its own; the old image's
// cached pages are no use to the run, and the rename over the old image frees
// all of them on the run's own thread: a gigabyte takes several milliseconds,
// more than everything else a small replacement costs, and a good part of the
// rename after a build.  Dropping them on a few threads while the image is
// written (or, in modify mode, digested and signed) leaves the rename less to
// free.  Only the page cache is touched, never the file; one thread does
// nothing.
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
