// The block digests made while an image is copied, kept by digest1 entry
// until the digest step takes them.
//
// A digest is 20 bytes a block, so a table held whole would grow with the
// image (80 MiB for 4 GiB of 1 KiB blocks).  The store keeps the first
// entries in memory and writes the others to an unnamed temporary file, which
// the kernel removes with the process however it ends; the digest step reads
// them back a window at a time, usually from the page cache.  Memory is then
// the same at any image size.  Should the temporary file fail (no room), the
// entries it was to hold are simply not known, and the digest step hashes
// their blocks from the image instead.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/crypto.h"

class BlockDigestStore {
 public:
  // Entries kept in memory by default (1.25 MiB of digests).
  static constexpr std::uint64_t kEntriesInMemory = std::uint64_t{1} << 16;

  BlockDigestStore() = default;
  explicit BlockDigestStore(std::uint64_t entries, std::uint64_t inMemory = kEntriesInMemory);
  BlockDigestStore(BlockDigestStore&& other) noexcept;
  BlockDigestStore& operator=(BlockDigestStore&& other) noexcept;
  BlockDigestStore(const BlockDigestStore&) = delete;
  BlockDigestStore& operator=(const BlockDigestStore&) = delete;
  ~BlockDigestStore();

  std::uint64_t Entries() const { return entries_; }
  // Stores the digests (20 bytes each) of entries [first, first + count).
  // Several threads may store at once, each its own entries.
  void Put(std::uint64_t first, const std::uint8_t* digests, std::uint64_t count);
  // Copies the digests of entries [first, first + count) into `out`; false
  // when any of them was not stored (out of range, or the temporary file
  // failed).
  bool Get(std::uint64_t first, std::uint64_t count, std::uint8_t* out) const;

 private:
  bool Spilled(std::uint64_t entry) const { return entry >= head_.size() / kDigestLength; }

  std::uint64_t entries_ = 0;
  std::vector<std::uint8_t> head_;  // the first entries' digests
  int spill_ = -1;                  // the others, at (entry - head entries) * 20
  std::atomic<bool> spillFailed_{false};
};
