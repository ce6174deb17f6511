// Each dropper takes a share of the file, in whole 2 MiB pieces so that large
// cached folios are not split between two of them.
#include "image/old_image_pages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {
constexpr unsigned kMostDroppers = 4;  // freeing pages scales no further
constexpr off_t kPiece = off_t{2} << 20;
}  // namespace

OldImagePages::OldImagePages(const char* path, unsigned threads) {
  if (threads < 2) return;
  fd_ = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status;
  if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
  const off_t droppers = std::min(threads, kMostDroppers);
  const off_t share = (status.st_size / droppers + kPiece - 1) / kPiece * kPiece;
  for (off_t from = 0; share > 0 && from < status.st_size; from += share) {
    const off_t count = std::min(share, status.st_size - from);
    droppers_.emplace_back([fd = fd_, from, count] { posix_fadvise(fd, from, count, POSIX_FADV_DONTNEED); });
  }
}

OldImagePages::~OldImagePages() {
  for (std::thread& dropper : droppers_) dropper.join();
  if (fd_ >= 0) close(fd_);
}
