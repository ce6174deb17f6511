// The image's bytes on their way into the ROM file.
//
// The writer appends host file bytes and fills to the stream, which collects
// them in large buffers and writes each with one call, so a title of
// thousands of small files costs a few hundred writes instead of several per
// file.  With copy-time digests each written buffer goes on to the block
// hasher and comes back once its blocks are hashed; the number of buffers is
// fixed, so memory stays flat whatever the image size.
//
// With write-behind, a thread of the stream's own writes the full buffers
// while the caller reads the next host bytes into the next one, so reading
// and writing overlap; the hasher works on the same buffer meanwhile, and a
// buffer is free again once both are done with it.  The caller then asks the
// stream, not the output file, whether the writes so far went through, and
// waits for them (Flush, Drain) before it touches the file itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BlockHasher;
class OutputFile;

class ImageStream {
 public:
  static constexpr std::size_t kBufferSize = 1 << 20;

  // Bytes go to `rom` from image position 0 on.
  ImageStream(OutputFile& rom, unsigned buffers, bool writeBehind);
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
  // Writes what is collected and waits, so the file holds every byte handed in.
  void Flush();
  // Waits until the full buffers handed in so far are written.
  void Drain();
  // No write has failed so far (the output file has said why).
  bool Ok() const { return !failed_; }

 private:
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    int users = 0;  // the write and the hasher, while lent
  };
  struct Write {
    Buffer* buffer;
    std::size_t used;
  };

  Buffer* Acquire();
  void Release(Buffer* buffer);
  void Hand();
  void Put(Buffer* buffer, std::size_t used);
  void WriteBehind();

  OutputFile& rom_;
  std::vector<std::unique_ptr<Buffer>> storage_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<Buffer*> free_;  // buffers neither filling, written nor being hashed
  Buffer* current_ = nullptr;  // the buffer being filled
  std::size_t used_ = 0;
  std::uint64_t start_ = 0;  // image position of current_'s first byte
  BlockHasher* hasher_ = nullptr;
  std::atomic<bool> failed_{false};
  // Write-behind: the buffers waiting for the thread, in image order, and the
  // number of them not yet written.
  std::deque<Write> writes_;
  std::size_t unwritten_ = 0;
  std::condition_variable queued_, written_;
  bool ending_ = false;
  std::thread writer_;
};
