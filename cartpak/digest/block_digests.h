// Keyed digests of the digest areas' blocks, taken while the image writer
// copies the bytes, so that the digest step does not read them back.
//
// The writer hands every buffer it writes to the hasher, in image order; the
// hasher cuts it into blocks of the two areas and hashes the whole blocks on
// the worker pool, straight from the writer's buffer, which it gives back
// through the release call once they are done.  A block split between two
// buffers is completed in a small carry buffer.  Ranges the writer rewrites
// after the copy (the header, the allocation table) are forgotten: the digest
// step hashes those blocks from the finished image like any block not known.
// Every other block is known, at any image size: the digests go to a store
// whose memory does not grow with the image (block_digest_store.h).
//
// The ranges the header digests whole (the static modules, the banner) are
// digested on the way too.  Their digests are sequential, so the pieces of
// each buffer that fall inside them queue up in image order and one job at a
// time feeds them, beside the block jobs; a buffer comes back once both are
// done with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/crypto.h"
#include "base/worker_pool.h"
#include "digest/block_digest_store.h"

// A range of the image.
struct DigestRange {
  std::uint64_t offset;
  std::uint64_t size;
  std::uint64_t end() const { return offset + size; }
  bool Overlaps(const DigestRange& other) const { return offset < other.end() && other.offset < end(); }
  bool operator==(const DigestRange&) const = default;
};

// The keyed digest of a range digested whole while it was copied.
struct KnownRangeDigest {
  DigestRange range;
  Digest digest;
};

// The blocks of both digest areas (MRD, then Zeb), numbered as the digest1
// table numbers them.
struct DigestAreaPlan {
  std::uint64_t offset[2] = {};
  std::uint64_t blocks[2] = {};
  std::uint32_t block = 0;
  bool operator==(const DigestAreaPlan&) const = default;
  std::uint64_t Entries() const { return blocks[0] + blocks[1]; }
  std::uint64_t BlockStart(std::uint64_t entry) const {
    return entry < blocks[0] ? offset[0] + entry * block : offset[1] + (entry - blocks[0]) * block;
  }
};

// Digest1 entries [first, last).
struct EntryRun {
  std::uint64_t first = 0, last = 0;
  bool Holds(std::uint64_t entry) const { return entry >= first && entry < last; }
};

// What the digest step may take over: the digests of the blocks known final,
// for one plan and one key.  A block is known when all its bytes were handed
// in and no range rewritten afterwards touches it.
struct KnownBlockDigests {
  DigestAreaPlan plan;
  std::vector<std::uint8_t> key;
  BlockDigestStore digests;          // by entry
  std::uint64_t handedEnd = 0;       // the image's bytes below this were hashed
  std::vector<EntryRun> forgotten;   // entries of blocks rewritten after the copy
  std::vector<KnownRangeDigest> ranges;  // whole ranges, every byte handed in and none rewritten
  bool Holds(std::uint64_t entry) const {
    if (entry >= digests.Entries() || plan.BlockStart(entry) + plan.block > handedEnd) return false;
    for (const EntryRun& run : forgotten)
      if (run.Holds(entry)) return false;
    return true;
  }
  // The digest of one entry; false when the digest step must make it.
  bool Find(std::uint64_t entry, Digest& digest) const {
    return Holds(entry) && digests.Get(entry, 1, digest.data());
  }
  // The digest of a whole range; false when the digest step must make it.
  bool FindRange(const DigestRange& range, Digest& digest) const {
    for (const KnownRangeDigest& known : ranges)
      if (known.range == range) return digest = known.digest, true;
    return false;
  }
};


// One keyed digest context for each of the pool's workers, so that jobs on
// different workers never share one.
using WorkerMacs = std::vector<std::unique_ptr<HmacSha1Context>>;
WorkerMacs MacsForWorkers(const WorkerPool& pool, const std::vector<std::uint8_t>& key);

class BlockHasher {
 public:
  using Release = std::function<void()>;

  // Starts hashing for a plan under a key; jobs go to the pool.  The store
  // keeps `entriesInMemory` digests in memory.
  BlockHasher(const DigestAreaPlan& plan, std::vector<std::uint8_t> key, WorkerPool& pool,
              std::uint64_t entriesInMemory = BlockDigestStore::kEntriesInMemory);
  BlockHasher(const BlockHasher&) = delete;
  BlockHasher& operator=(const BlockHasher&) = delete;
  ~BlockHasher();

  // Digests the range whole as well, unless some of its bytes were handed in
  // already.
  void DigestWhole(const DigestRange& range);
  // The image's bytes [position, position + count), handed in image order;
  // the buffer stays valid until `release` is called, from any thread.  A gap
  // or an overlap with the bytes handed in before stops the hashing.
  void Take(std::uint64_t position, const std::uint8_t* bytes, std::size_t count, Release release);
  // The blocks touching [offset, offset + count) are rewritten after the copy.
  void Forget(std::uint64_t offset, std::uint64_t count);
  // Waits for every job and moves the digests into `known` (empty when the
  // hashing stopped).
  void Finish(KnownBlockDigests& known);

 private:
  struct Carry {
    std::vector<std::uint8_t> bytes;  // the first bytes of a block split between buffers
    std::uint64_t entry = 0;
  };
  struct Span {
    std::uint64_t first = 0, last = 0;  // entries
    const std::uint8_t* bytes = nullptr;
  };
  // Gives a buffer back when the last job holding it lets go.
  struct Hold {
    explicit Hold(Release release) : release(std::move(release)) {}
    ~Hold() { release(); }
    Release release;
  };
  // A range digested whole, and how many of its bytes have been fed.
  struct Whole {
    Whole(const DigestRange& range, const std::vector<std::uint8_t>& key) : range(range), mac(key.data(), key.size()) {}
    DigestRange range;
    HmacSha1Context mac;
    std::uint64_t fed = 0;
    bool rewritten = false;
  };
  struct WholePiece {
    Whole* whole = nullptr;
    const std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    std::shared_ptr<Hold> hold;
  };

  bool TakeArea(int area, std::uint64_t position, const std::uint8_t* bytes, std::size_t count, Span& span);
  void HashSpans(unsigned worker, const Span* spans, int count);
  void QueueWholePieces(std::uint64_t position, const std::uint8_t* bytes, std::size_t count,
                        const std::shared_ptr<Hold>& hold);
  void FeedWholePieces();

  DigestAreaPlan plan_;
  std::vector<std::uint8_t> key_;
  WorkerPool& pool_;
  WorkerMacs macs_;
  HmacSha1Context carryMac_;  // the writer's thread, for carried blocks
  Carry carries_[2];
  BlockDigestStore store_;
  std::vector<EntryRun> forgotten_;
  std::uint64_t next_ = 0;  // where the next bytes must start
  bool stopped_ = false;
  std::vector<std::unique_ptr<Whole>> wholes_;
  std::mutex wholeMutex_;
  std::deque<WholePiece> wholeQueue_;  // in image order
  bool feeding_ = false;               // a job is feeding the queue
};
