// Whole-file reading and writing.  Inputs (modules, banner, ROM files, the list
// file) are read in one piece into a buffer one byte longer than the file,
// whose last byte is 0 so text files can be scanned as C strings; a file whose
// replacement is pending is read from its pending file.  Outputs go through the
// current output file so their failures are reported once.
#include "file_helpers.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

#include "file_origins.h"
#include "messages.h"
#include "output_file.h"
#include "replaced_output.h"

namespace {
constexpr const char* kCantRead = "Can't read '%s'";

bool IsRegularFile(const char* name, struct stat& status) {
  return name && stat(name, &status) == 0 && S_ISREG(status.st_mode);
}

bool ReadExactly(const char* name, std::uint8_t* buffer, std::size_t size) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  const bool complete = std::fread(buffer, 1, size, file) == size;
  std::fclose(file);
  return complete;
}

long long CantRead(const char* name) {
  error(kCantRead, NameOrStar(name));
  if (name) ShowFileOrigin(name);
  return -1;
}
}  // namespace

long long ReadWholeFile(const char* name, std::vector<std::uint8_t>& bytes, const std::string& directory) {
  struct stat status;
  bytes.clear();
  const std::string path = name ? PendingPath(PathBelow(directory, name).c_str()) : std::string();
  if (!name || !IsRegularFile(path.c_str(), status)) return CantRead(name);
  const auto size = static_cast<std::size_t>(status.st_size);
  bytes.assign(size + 1, 0);
  if (!ReadExactly(path.c_str(), bytes.data(), size)) {
    bytes.clear();
    return CantRead(name);
  }
  return static_cast<long long>(size);
}

std::string PathBelow(const std::string& directory, const std::string& name) {
  if (directory.empty() || name.empty() || name.front() == '/') return name;
  return directory + "/" + name;
}

bool WriteWholeFile(const char* name, const void* bytes, std::size_t size) {
  if (!OutputOpen(name)) return false;
  OutputWrite(bytes, size);
  return OutputClose();
}

std::uint64_t RegularFileSize(const char* name) {
  struct stat status;
  return IsRegularFile(name, status) ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool SameFile(const char* a, const char* b) {
  if (!a || !b) return false;
  if (strcasecmp(a, b) == 0) return true;
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}
