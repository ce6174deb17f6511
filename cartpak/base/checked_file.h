// Checked random access to an existing file: a ROM image that a step reads or
// rewrites in place, or a host file copied into an image.
//
// The finishing steps and modify mode take offsets and sizes from an image that
// may be damaged or hostile, so every access names an absolute range and fails
// (without a message: the caller knows what the range meant) when the range does
// not lie inside the file.  Nothing is ever allocated from a size read out of an
// image; callers stream through buffers of their own bounded size.
//
// A ROM image between the image phase and its rename is a pending output: the
// steps that rewrite it share its descriptor instead of opening it again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/diagnostics.h"

// The message of a step that finds an offset or size of the image outside it.
constexpr const char* kMsgDamagedRom = "ROM image '%s' is damaged: %s out of range";
// A finishing step that cannot open the ROM file for rewriting.
constexpr const char* kMsgRomOpen = "file open error. %s\n";
// The file layer's own messages, for reads and writes that go past it.
constexpr const char* kMsgCantReadFile = "Can't read '%s'";
constexpr const char* kMsgCantWriteFile = "Can't write '%s'";

// Buffer size of the steps that stream a file's bytes.
constexpr std::size_t kCopyChunkSize = 1 << 20;

class CheckedFile {
 public:
  CheckedFile() = default;
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  ~CheckedFile();

  // Opens an existing file; false (no message) when it cannot be opened.
  bool Open(const char* path, bool writable);
  // Opens a file for reading whose size is already known, without asking the
  // file system again; reads past what the file really holds fail.
  bool OpenKnownSize(const char* path, std::uint64_t size);
  // Takes over a descriptor opened for reading elsewhere, of a known size.
  void AdoptKnownSize(int fd, std::uint64_t size);
  // Uses a descriptor its owner keeps (and closes) for a regular file, as
  // Open does; false (no message) when it is none.
  bool Share(int fd);
  // Closes the file; false when closing fails (no message).
  bool Close();

  std::uint64_t Size() const { return size_; }
  // Whether the open file still has the size it was opened with (a file taken
  // with a known size may have changed since that size was seen).
  bool KeepsItsSize() const;
  // True when [offset, offset + count) lies inside the file.
  bool Contains(std::uint64_t offset, std::uint64_t count) const;
  // Reads or writes exactly count bytes at offset; reading fails for a range
  // outside the file.
  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
  // ReadAt for several threads at once: the same checks, but a failure is
  // told through `systemFailed` instead of ReadFailed().
  bool ReadAtShared(std::uint64_t offset, void* buffer, std::size_t count, bool& systemFailed) const;
  bool WriteAt(std::uint64_t offset, const void* buffer, std::size_t count);
  // True when the last ReadAt failed for the system (an I/O error, a file cut
  // short under the reader) rather than for a range outside the file.
  bool ReadFailed() const { return readFailed_; }
  int ReadErrno() const { return readErrno_; }  // the system's reason of that failure

 private:
  int fd_ = -1;
  bool owned_ = true;  // closed by Close
  std::uint64_t size_ = 0;
  bool readFailed_ = false;
  int readErrno_ = 0;
};

// The message of a read from an image that failed: "Can't read '%s'" with the
// system's reason when the system failed it, the damaged-image message naming what the range was otherwise.
bool BadImageRead(Diagnostics& diag, const CheckedFile& rom, const char* romPath, const char* what);
