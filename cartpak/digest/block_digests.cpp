// The block hasher.  Memory stays bounded: the writer's buffers come back as
// their jobs finish, and the digests go to the store, which keeps a fixed
// number in memory and the rest in a temporary file.
#include "digest/block_digests.h"

#include <algorithm>
#include <cstring>

WorkerMacs MacsForWorkers(const WorkerPool& pool, const std::vector<std::uint8_t>& key) {
  WorkerMacs macs;
  for (unsigned worker = 0; worker < pool.Threads(); ++worker)
    macs.push_back(std::make_unique<HmacSha1Context>(key.data(), key.size()));
  return macs;
}

BlockHasher::BlockHasher(const DigestAreaPlan& plan, std::vector<std::uint8_t> key, WorkerPool& pool,
                         std::uint64_t entriesInMemory)
    : plan_(plan), key_(std::move(key)), pool_(pool), macs_(MacsForWorkers(pool_, key_)),
      carryMac_(key_.data(), key_.size()), store_(plan_.Entries(), entriesInMemory) {}

BlockHasher::~BlockHasher() { pool_.Wait(); }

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
      store_.Put(carry.entry, carryMac_.Of(carry.bytes.data(), carry.bytes.size()).data(), 1);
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

void BlockHasher::DigestWhole(const DigestRange& range) {
  if (range.size == 0 || range.offset < next_) return;
  for (const std::unique_ptr<Whole>& whole : wholes_)
    if (whole->range == range) return;
  wholes_.push_back(std::make_unique<Whole>(range, key_));
  wholes_.back()->mac.Begin();
}

void BlockHasher::Take(std::uint64_t position, const std::uint8_t* bytes, std::size_t count, Release release) {
  if (stopped_ || position != next_) {
    stopped_ = true;
    return release();
  }
  next_ = position + count;
  const auto hold = std::make_shared<Hold>(std::move(release));
  Span spans[2];
  int found = 0;
  for (int area = 0; area < 2; ++area)
    if (TakeArea(area, position, bytes, count, spans[found])) ++found;
  if (found > 0) {
    pool_.Submit([this, spans0 = spans[0], spans1 = spans[1], found, hold](unsigned worker) {
      const Span spans[2] = {spans0, spans1};
      HashSpans(worker, spans, found);
    });
  }
  QueueWholePieces(position, bytes, count, hold);
}

// The parts of the bytes inside whole ranges join the queue; a job starts
// feeding it unless one is at it already.
void BlockHasher::QueueWholePieces(std::uint64_t position, const std::uint8_t* bytes, std::size_t count,
                                   const std::shared_ptr<Hold>& hold) {
  {
    std::lock_guard<std::mutex> lock(wholeMutex_);
    for (const std::unique_ptr<Whole>& whole : wholes_) {
      const std::uint64_t from = std::max(position, whole->range.offset);
      const std::uint64_t to = std::min(position + count, whole->range.end());
      if (from < to) wholeQueue_.push_back({whole.get(), bytes + (from - position), std::size_t(to - from), hold});
    }
    if (feeding_ || wholeQueue_.empty()) return;
    feeding_ = true;
  }
  pool_.Submit([this](unsigned) { FeedWholePieces(); });
}

void BlockHasher::FeedWholePieces() {
  for (;;) {
    WholePiece piece;
    {
      std::lock_guard<std::mutex> lock(wholeMutex_);
      if (wholeQueue_.empty()) {
        feeding_ = false;
        return;
      }
      piece = std::move(wholeQueue_.front());
      wholeQueue_.pop_front();
    }
    piece.whole->mac.Add(piece.bytes, piece.count);
    piece.whole->fed += piece.count;
  }
}

// A span's digests go to the store with one call.
void BlockHasher::HashSpans(unsigned worker, const Span* spans, int count) {
  HmacSha1Context& mac = *macs_[worker];
  std::vector<std::uint8_t> digests;
  for (int i = 0; i < count; ++i) {
    digests.resize(std::size_t(spans[i].last - spans[i].first) * kDigestLength);
    for (std::uint64_t entry = spans[i].first; entry < spans[i].last; ++entry) {
      const Digest digest = mac.Of(spans[i].bytes + (entry - spans[i].first) * plan_.block, plan_.block);
      std::memcpy(&digests[std::size_t(entry - spans[i].first) * kDigestLength], digest.data(), kDigestLength);
    }
    store_.Put(spans[i].first, digests.data(), spans[i].last - spans[i].first);
  }
}

void BlockHasher::Forget(std::uint64_t offset, std::uint64_t count) {
  for (int area = 0; area < 2; ++area) {
    const std::uint64_t start = plan_.offset[area], end = start + plan_.blocks[area] * plan_.block;
    const std::uint64_t from = std::max(offset, start), to = std::min(offset + count, end);
    if (from >= to) continue;
    const std::uint64_t base = area == 0 ? 0 : plan_.blocks[0];
    forgotten_.push_back({base + (from - start) / plan_.block, base + (to - start + plan_.block - 1) / plan_.block});
  }
  for (const std::unique_ptr<Whole>& whole : wholes_)
    if (whole->range.Overlaps({offset, count})) whole->rewritten = true;
}

void BlockHasher::Finish(KnownBlockDigests& known) {
  pool_.Wait();
  known = KnownBlockDigests{};
  if (stopped_) return;
  known.plan = plan_;
  known.key = key_;
  known.digests = std::move(store_);
  known.handedEnd = next_;
  known.forgotten = std::move(forgotten_);
  for (const std::unique_ptr<Whole>& whole : wholes_)
    if (!whole->rewritten && whole->fed == whole->range.size) known.ranges.push_back({whole->range, whole->mac.End()});
}
