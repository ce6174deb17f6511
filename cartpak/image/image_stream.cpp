// The image stream: a fixed set of buffers, one filling at a time, the others
// free or lent to the block hasher, which gives each back from a worker
// thread when its blocks are hashed.
#include "image/image_stream.h"

#include <algorithm>
#include <cstring>

#include "base/output_file.h"
#include "digest/block_digests.h"

ImageStream::ImageStream(unsigned buffers) {
  for (unsigned i = 0; i < std::max(1u, buffers); ++i) {
    storage_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize));
    free_.push_back(storage_.back().get());
  }
}

// Every lent buffer must be back before the storage goes.
ImageStream::~ImageStream() {
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [this] { return free_.size() + (current_ ? 1 : 0) == storage_.size(); });
}

std::uint8_t* ImageStream::Acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  returned_.wait(lock, [this] { return !free_.empty(); });
  std::uint8_t* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void ImageStream::Release(std::uint8_t* buffer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(buffer);
  }
  returned_.notify_all();
}

std::uint8_t* ImageStream::Room(std::size_t wanted, std::size_t& room) {
  if (!current_) current_ = Acquire();
  room = std::min(wanted, kBufferSize - used_);
  return current_ + used_;
}

void ImageStream::Commit(std::size_t count) {
  used_ += count;
  if (used_ == kBufferSize) Flush();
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

void ImageStream::Flush() {
  if (!current_) return;
  std::uint8_t* buffer = current_;
  const std::size_t used = used_;
  const std::uint64_t start = start_;
  current_ = nullptr;
  used_ = 0;
  start_ += used;
  OutputWrite(buffer, used);
  if (hasher_ && OutputOk() && used > 0)
    hasher_->Take(start, buffer, used, [this, buffer] { Release(buffer); });
  else
    Release(buffer);
}
