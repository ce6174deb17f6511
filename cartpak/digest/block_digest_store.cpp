// The block digest store: a vector for the first entries, an unnamed
// temporary file for the rest, written and read with positional calls so
// that the hasher's workers can store at once.
#include "digest/block_digest_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {
constexpr const char* kDefaultTemporaryDirectory = "/tmp";

// An empty TMPDIR counts as unset.
std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : kDefaultTemporaryDirectory;
}

// An unnamed file where the file system offers one; else a named one,
// removed at once.
int UnnamedTemporaryFile() {
  const std::string dir = TemporaryDirectory();
  int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/.cartpak-digests-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  // The open descriptor keeps the file usable after its name is gone, and closing it frees the
  // space, so no cleanup by name is needed.
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Repeats a positional read or write until every byte is through.
template <typename Byte, typename Transfer>
bool AllAt(Transfer transfer, Byte* bytes, std::size_t count, off_t offset) {
  while (count > 0) {
    const ssize_t done = transfer(bytes, count, offset);
    // Zero fails too: a read that meets the end of the file has reached entries that were not
    // written.
    if (done <= 0) return false;
    bytes += done;
    count -= std::size_t(done);
    offset += done;
  }
  return true;
}
}  // namespace

// With 10 entries and inMemory 4, head_ holds entries 0 to 3 and the file takes 4 to 9. Failure to
// open the file is only recorded here; it shows when Get() needs a spilled entry.
BlockDigestStore::BlockDigestStore(std::uint64_t entries, std::uint64_t inMemory)
    : entries_(entries), head_(std::size_t(std::min(entries, inMemory)) * kDigestLength) {
  if (entries > inMemory) {
    spill_ = UnnamedTemporaryFile();
    spillFailed_ = spill_ < 0;
  }
}

BlockDigestStore::BlockDigestStore(BlockDigestStore&& other) noexcept { *this = std::move(other); }

BlockDigestStore& BlockDigestStore::operator=(BlockDigestStore&& other) noexcept {
  if (this == &other) return *this;
  if (spill_ >= 0) close(spill_);
  // The source is left with no entries and no descriptor, so its destructor cannot close the file
  // taken over here.
  entries_ = std::exchange(other.entries_, 0);
  head_ = std::move(other.head_);
  other.head_.clear();
  spill_ = std::exchange(other.spill_, -1);
  spillFailed_ = other.spillFailed_.load();
  return *this;
}

BlockDigestStore::~BlockDigestStore() {
  if (spill_ >= 0) close(spill_);
}

void BlockDigestStore::Put(std::uint64_t first, const std::uint8_t* digests, std::uint64_t count) {
  // Digests past the end are dropped: with 10 entries, first 8 and count 5 store two.
  count = first < entries_ ? std::min(count, entries_ - first) : 0;
  for (; count > 0 && !Spilled(first); ++first, --count, digests += kDigestLength)
    std::memcpy(&head_[std::size_t(first) * kDigestLength], digests, kDigestLength);
  if (count == 0 || spillFailed_) return;
  // File offsets count from the first spilled entry: with 4 entries in head_, entry 6 lies at 2 *
  // kDigestLength.
  const off_t at = off_t(first - head_.size() / kDigestLength) * off_t(kDigestLength);
  auto write = [this](const std::uint8_t* bytes, std::size_t n, off_t o) { return pwrite(spill_, bytes, n, o); };
  if (!AllAt(write, digests, std::size_t(count) * kDigestLength, at))
    spillFailed_ = true;
}

bool BlockDigestStore::Get(std::uint64_t first, std::uint64_t count, std::uint8_t* out) const {
  // Subtracting after the first test avoids the overflow that first + count could have.
  if (first > entries_ || count > entries_ - first) return false;
  for (; count > 0 && !Spilled(first); ++first, --count, out += kDigestLength)
    std::memcpy(out, &head_[std::size_t(first) * kDigestLength], kDigestLength);
  if (count == 0) return true;
  const off_t at = off_t(first - head_.size() / kDigestLength) * off_t(kDigestLength);
  auto read = [this](std::uint8_t* bytes, std::size_t n, off_t o) { return pread(spill_, bytes, n, o); };
  // One failed write makes every later read of spilled entries fail, while ranges wholly in head_
  // still succeed.
  return !spillFailed_ && AllAt(read, out, std::size_t(count) * kDigestLength, at);
}
