// The image's bytes on their way into the ROM file.
//
// The writer appends host file bytes and fills to the stream, which collects
// them in large buffers and writes each with one call, so a title of
// thousands of small files costs a few hundred writes instead of several per
// file.  With copy-time digests each written buffer goes on to the block
// hasher and comes back once its blocks are hashed; the number of buffers is
// fixed, so memory stays flat whatever the image size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class BlockHasher;

class ImageStream {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  // Bytes go to the current output file from image position 0 on.
  explicit ImageStream(unsigned buffers);
  ImageStream(const ImageStream&) = delete;
  ImageStream& operator=(const ImageStream&) = delete;
  ~ImageStream();

  // Written buffers go on to `hasher` from now on (null: none).
  void HashWith(BlockHasher* hasher) { hasher_ = hasher; }
  // Room for at most `wanted` more bytes at the end of the image; the caller
  // fills a prefix of it and commits that many bytes.
  std::uint8_t* Room(std::size_t wanted, std::size_t& room);
  void Commit(std::size_t count);
  void Fill(std::uint8_t byte, std::uint64_t count);
  // Writes what is collected, so the file holds every byte handed in.
  void Flush();

 private:
  std::uint8_t* Acquire();
  void Release(std::uint8_t* buffer);

  std::vector<std::unique_ptr<std::uint8_t[]>> storage_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::uint8_t*> free_;  // buffers neither filling nor being hashed
  std::uint8_t* current_ = nullptr;  // the buffer being filled
  std::size_t used_ = 0;
  std::uint64_t start_ = 0;  // image position of current_[0]
  BlockHasher* hasher_ = nullptr;
};
