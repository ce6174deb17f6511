// Opening an image for inspection.  Only the header is read here; every other
// part is read, checked against the file, when a subcommand needs it.
#include "inspect/rom_image.h"

#include <cerrno>
#include <cstring>

#include "inspect/inspect_messages.h"

bool OpenRomImage(const std::string& path, RomImage& image) {
  image.path = path;
  errno = 0;
  if (!image.file.Open(path.c_str(), false))
    return complain("%s: %s", path.c_str(), errno ? std::strerror(errno) : "not a regular file");
  std::size_t size = image.file.Size() >= kRomHeaderSize ? kRomHeaderSize : kRomHeaderShortSize;
  image.header.bytes.assign(size, 0);
  if (!image.file.ReadAt(0, image.header.bytes.data(), size)) return damaged(path, "header");
  return true;
}
