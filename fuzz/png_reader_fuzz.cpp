// orbimconv's PNG reader on any bytes, with the default size limit: an input
// must be refused with a message or read whole, and what is read encodes and
// reads back as the same pixels.  The file is an anonymous memory file, so no
// input touches the disk.
//
//   build-fuzz/fuzz/png_reader_fuzz fuzz/corpus/png -max_len=65536 -max_total_time=600
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "png_io.h"

namespace {

// One memory file for the whole run, rewritten for each input.
int MemoryFile() {
  static const int fd = memfd_create("png_reader_fuzz", MFD_CLOEXEC);
  return fd;
}

bool Rewrite(int fd, const std::uint8_t* data, std::size_t size) {
  if (ftruncate(fd, 0) != 0) return false;
  for (std::size_t done = 0; done < size;) {
    const ssize_t put = pwrite(fd, data + done, size - done, off_t(done));
    if (put <= 0) return false;
    done += std::size_t(put);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = MemoryFile();
  if (fd < 0 || !Rewrite(fd, data, size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  orbimconv::Picture picture;
  std::string error;
  if (!orbimconv::ReadPng(path, orbimconv::kDefaultMaxSize, &picture, &error)) {
    if (error.empty()) std::abort();  // every refusal says why
    return 0;
  }
  std::vector<unsigned char> encoded;
  if (!orbimconv::EncodePng(picture, &encoded, &error) || !Rewrite(fd, encoded.data(), encoded.size())) std::abort();
  orbimconv::Picture again;
  if (!orbimconv::ReadPng(path, orbimconv::kDefaultMaxSize, &again, &error)) std::abort();
  const std::size_t bytes = std::size_t(picture.width) * picture.height * 4;
  if (again.width != picture.width || again.height != picture.height ||
      std::memcmp(again.rgba.get(), picture.rgba.get(), bytes) != 0)
    std::abort();
  return 0;
}
