// The image stream: a fixed set of buffers, one filling at a time, the others
// free or lent to the write and the block hasher, which give each back (the
// hasher from a worker thread) when they are done with it.
#include "image/image_stream.h"

#include <algorithm>
#include <cstring>

#include "base/output_file.h"
#include "digest/block_digests.h"

ImageStream::ImageStream(OutputFile& rom, unsigned buffers, bool writeBehind) : rom_(rom), failed_(!rom.Ok()) {
  for (unsigned i = 0; i < std::max(1u, buffers); ++i) {
    storage_.push_back(std::make_unique<Buffer>());
    storage_.back()->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    free_.push_back(storage_.back().get());
  }
  if (writeBehind) writer_ = std::thread([this] { WriteBehind(); });
}

// The writes end first; every lent buffer must be back before the storage goes.
ImageStream::~ImageStream() {
  if (writer_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    queued_.notify_all();
    writer_.join();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [this] { return free_.size() + (current_ ? 1 : 0) == storage_.size(); });
}

ImageStream::Buffer* ImageStream::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [this] { return !free_.empty(); });
  Buffer* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void ImageStream::Release(Buffer* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--buffer->users > 0) return;
    free_.push_back(buffer);
  }
  returned_.notify_all();
}

std::uint8_t* ImageStream::Room(std::size_t wanted, std::size_t& room) {
  if (!current_) current_ = Acquire();
  room = std::min(wanted, kBufferSize - used_);
  return current_->bytes.get() + used_;
}

void ImageStream::Commit(std::size_t count) {
  used_ += count;
  if (used_ == kBufferSize) Hand();
}

void ImageStream::Fill(std::uint8_t byte, std::uint64_t count) {
  while (count > 0) {
    std::size_t room = 0;
    std::uint8_t* at = Room(std::size_t(std::min<std::uint64_t>(count, kBufferSize)), room);
    std::memset(at, byte, room);
    Commit(room);
    count -= room;
  }
}

// The buffer goes to the write and, unless a write has failed, to the hasher.
void ImageStream::Hand() {
  if (!current_) return;
  Buffer* buffer = current_;
  const std::size_t used = used_;
  const std::uint64_t start = start_;
  current_ = nullptr;
  used_ = 0;
  start_ += used;
  const bool hashed = hasher_ && Ok() && used > 0;
  buffer->users = hashed ? 2 : 1;
  if (hashed) hasher_->Take(start, buffer->bytes.get(), used, [this, buffer] { Release(buffer); });
  Put(buffer, used);
}

void ImageStream::Put(Buffer* buffer, std::size_t used) {
  if (!writer_.joinable()) {
    rom_.Write(buffer->bytes.get(), used);
    if (!rom_.Ok()) failed_ = true;
    return Release(buffer);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.push_back({buffer, used});
    ++unwritten_;
  }
  queued_.notify_one();
}

// After a failed write the others are skipped, as the output file skips them.
void ImageStream::WriteBehind() {
  for (;;) {
    Write write;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [this] { return ending_ || !writes_.empty(); });
      if (writes_.empty()) return;
      write = writes_.front();
      writes_.pop_front();
    }
    if (Ok()) {
      rom_.Write(write.buffer->bytes.get(), write.used);
      if (!rom_.Ok()) failed_ = true;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --unwritten_;
    }
    written_.notify_all();
    Release(write.buffer);
  }
}

void ImageStream::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [this] { return unwritten_ == 0; });
}

void ImageStream::Flush() {
  Hand();
  Drain();
}
