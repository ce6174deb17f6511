// The block hasher.  Memory stays bounded: the writer's buffers come back as
// their jobs finish, and digests are kept for the first kMaxKnownEntries
// blocks only (20 bytes each, 10 MiB at most); the digest step hashes any
// block beyond them from the image, also on the worker pool.
#include "digest/block_digests.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::uint64_t kMaxKnownEntries = std::uint64_t{1} << 19;
}  // namespace

WorkerMacs MacsForWorkers(const WorkerPool& pool, const std::vector<std::uint8_t>& key) {
  WorkerMacs macs;
  for (unsigned worker = 0; worker < pool.Threads(); ++worker)
    macs.push_back(std::make_unique<HmacSha1Context>(key.data(), key.size()));
  return macs;
}

BlockHasher::BlockHasher(const DigestAreaPlan& plan, std::vector<std::uint8_t> key, WorkerPool& pool)
    : plan_(plan), key_(std::move(key)), pool_(pool), macs_(MacsForWorkers(pool_, key_)),
      carryMac_(key_.data(), key_.size()) {
  std::size_t entries = std::size_t(std::min(plan_.Entries(), kMaxKnownEntries));
  digests_.resize(entries);
  known_.assign(entries, 0);
}

BlockHasher::~BlockHasher() { pool_.Wait(); }

void BlockHasher::Store(std::uint64_t entry, const Digest& digest) {
  if (entry >= known_.size()) return;
  digests_[entry] = digest;
  known_[entry] = 1;
}

// The whole blocks of one area inside [position, position + count) become the
// span; a block cut by either end of the range goes through the carry.
bool BlockHasher::TakeArea(int area, std::uint64_t position, const std::uint8_t* bytes, std::size_t count,
                           Span& span) {
  const std::uint64_t block = plan_.block, start = plan_.offset[area];
  const std::uint64_t end = start + plan_.blocks[area] * block;
  std::uint64_t from = std::max(position, start), to = std::min(position + count, end);
  if (from >= to) return false;
  const std::uint64_t base = area == 0 ? 0 : plan_.blocks[0];
  Carry& carry = carries_[area];
  if ((from - start) % block != 0) {  // the rest of a carried block
    std::uint64_t blockEnd = std::min(to, start + ((from - start) / block + 1) * block);
    carry.bytes.insert(carry.bytes.end(), bytes + (from - position), bytes + (blockEnd - position));
    if (carry.bytes.size() == block) {
      Store(carry.entry, carryMac_.Of(carry.bytes.data(), carry.bytes.size()));
      carry.bytes.clear();
    }
    from = blockEnd;
  }
  const std::uint64_t first = (from - start) / block, last = (to - start) / block;
  if (last * block + start < to) {  // a block that continues in the next buffer
    carry.entry = base + last;
    carry.bytes.assign(bytes + (start + last * block - position), bytes + (to - position));
  }
  if (first >= last) return false;
  span = {base + first, base + last, bytes + (start + first * block - position)};
  return true;
}

void BlockHasher::Take(std::uint64_t position, const std::uint8_t* bytes, std::size_t count, Release release) {
  if (stopped_ || position != next_) {
    stopped_ = true;
    return release();
  }
  next_ = position + count;
  Span spans[2];
  int found = 0;
  for (int area = 0; area < 2; ++area)
    if (TakeArea(area, position, bytes, count, spans[found])) ++found;
  if (found == 0) return release();
  pool_.Submit([this, spans0 = spans[0], spans1 = spans[1], found, release = std::move(release)](unsigned worker) {
    const Span spans[2] = {spans0, spans1};
    HashSpans(worker, spans, found);
    release();
  });
}

void BlockHasher::HashSpans(unsigned worker, const Span* spans, int count) {
  HmacSha1Context& mac = *macs_[worker];
  for (int i = 0; i < count; ++i) {
    const std::uint64_t last = std::min<std::uint64_t>(spans[i].last, known_.size());
    for (std::uint64_t entry = spans[i].first; entry < last; ++entry)
      Store(entry, mac.Of(spans[i].bytes + (entry - spans[i].first) * plan_.block, plan_.block));
  }
}

void BlockHasher::Forget(std::uint64_t offset, std::uint64_t count) {
  pool_.Wait();
  for (int area = 0; area < 2; ++area) {
    const std::uint64_t start = plan_.offset[area], end = start + plan_.blocks[area] * plan_.block;
    const std::uint64_t from = std::max(offset, start), to = std::min(offset + count, end);
    if (from >= to) continue;
    const std::uint64_t base = area == 0 ? 0 : plan_.blocks[0];
    const std::uint64_t last = base + (to - start + plan_.block - 1) / plan_.block;
    for (std::uint64_t entry = base + (from - start) / plan_.block; entry < last && entry < known_.size(); ++entry)
      known_[entry] = 0;
  }
}

void BlockHasher::Finish(KnownBlockDigests& known) {
  pool_.Wait();
  known = KnownBlockDigests{};
  if (stopped_) return;
  known.plan = plan_;
  known.key = key_;
  known.digests = std::move(digests_);
  known.known = std::move(known_);
}
