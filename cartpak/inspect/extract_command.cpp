// cartinfo extract: one file's bytes to a file or standard output, or the
// whole tree into a directory.
//
// Every file is written under a temporary name in its target directory and
// renamed over the final name only once all of it is written and synced, so
// no half-written file ever stands under a final name.  Extraction into a
// directory goes through directory descriptors opened without following
// links, and every name of the image is checked before it is used: a name
// that is empty, "." or "..", or holds "/" or NUL could leave the directory
// and is refused and named, never written.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "inspect/commands.h"
#include "inspect/inspect_messages.h"
#include "inspect/rom_tree.h"

namespace {
constexpr const char* kRomScheme = "rom:/";
constexpr std::size_t kRomSchemeLength = 5;
constexpr int kTemporaryAttempts = 100;

struct Found {
  std::string name;  // what the messages call it
  std::uint32_t start, end;
};

// The normal form of a ROM path as the user may write it: "rom:/" dropped,
// backslashes as slashes, one leading slash, no repeated or trailing slash.
std::string NormalPath(const std::string& text) {
  std::string path = text;
  if (strncasecmp(path.c_str(), kRomScheme, kRomSchemeLength) == 0) path.erase(0, kRomSchemeLength);
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string normal;
  for (char c : path)
    if (c != '/' || (!normal.empty() && normal.back() != '/')) normal += c;
  if (!normal.empty() && normal.back() == '/') normal.pop_back();
  return "/" + normal;
}

bool ParseFileId(const std::string& text, std::uint32_t& id) {
  if (text.size() < 2 || text.size() > 6 || text[0] != '#') return false;
  id = 0;
  for (char c : text.substr(1)) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + std::uint32_t(c - '0');
  }
  return true;
}

bool FindFile(const RomTree& tree, const std::string& what, Found& found) {
  std::uint32_t id = 0;
  if (ParseFileId(what, id)) {
    for (const TreeFile& f : tree.files)
      if (f.id == id) return found = {tree.FilePath(f), f.start, f.end}, true;
    for (const TreeOverlay& o : tree.overlays)
      if (o.fileId == id) return found = {what, o.start, o.end}, true;
    return false;
  }
  std::string path = NormalPath(what);
  for (const TreeFile& f : tree.files) {
    std::string candidate = tree.FilePath(f);
    if (candidate.size() == path.size() && strncasecmp(candidate.data(), path.data(), path.size()) == 0 &&
        candidate.find('\0') == std::string::npos)
      return found = {candidate, f.start, f.end}, true;
  }
  return false;
}

// Copies [start, end) of the image to a descriptor through a bounded buffer;
// false after a message naming the image or the output.
bool CopyRange(RomImage& image, std::uint32_t start, std::uint32_t end, int fd, const std::string& shown) {
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(kCopyChunkSize, end - start));
  for (std::uint64_t at = start; at < end;) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(buffer.size(), end - at));
    if (!image.file.ReadAt(at, buffer.data(), count)) return damaged(image.path, "file data");
    for (std::size_t done = 0; done < count;) {
      ssize_t put = ::write(fd, buffer.data() + done, count - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return complain("%s: %s", shown.c_str(), std::strerror(put < 0 ? errno : ENOSPC));
      done += std::size_t(put);
    }
    at += count;
  }
  return true;
}

// Writes a file as `name` inside the directory `dirFd` through a temporary
// name; the temporary file is removed when anything fails.
bool WriteFileAt(RomImage& image, int dirFd, const std::string& name, const std::string& shown, const Found& file) {
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < kTemporaryAttempts; ++attempt) {
    temporary = ".cartinfo-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return complain("%s: %s", shown.c_str(), std::strerror(errno));
  bool copied = CopyRange(image, file.start, file.end, fd, shown);
  bool ok = copied && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::renameat(dirFd, temporary.c_str(), dirFd, name.c_str()) == 0) return true;
  int writeError = errno;
  ::unlinkat(dirFd, temporary.c_str(), 0);
  // A failed copy has been named already.
  return copied ? complain("%s: %s", shown.c_str(), std::strerror(writeError)) : false;
}

bool ExtractToFile(RomImage& image, const std::string& output, const Found& file) {
  std::filesystem::path path(output);
  std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return complain("%s: %s", dir.c_str(), std::strerror(errno));
  bool ok = WriteFileAt(image, dirFd, path.filename().string(), output, file);
  ::close(dirFd);
  return ok;
}

// ---- The whole tree --------------------------------------------------------

bool NameLeaves(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
         name.find('\0') != std::string::npos;
}

// Opens (creating when missing) the directory of the tree below the target
// directory, component by component and without following links.
int OpenTreeDirectory(const RomTree& tree, std::uint32_t index, int rootFd) {
  std::vector<std::uint32_t> chain;
  for (; index != 0; index = tree.directories[index].parent) chain.push_back(index);
  int fd = ::dup(rootFd);
  for (auto it = chain.rbegin(); it != chain.rend() && fd >= 0; ++it) {
    const char* name = tree.directories[*it].name.c_str();
    if (::mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
      ::close(fd);
      return -1;
    }
    int next = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

struct TreeExtraction {
  RomImage& image;
  const RomTree& tree;
  const std::string& dir;
  int rootFd;
  std::vector<bool> refused;  // per directory: it or a parent has a name that leaves
  bool ok = true;

  void Refuse(const std::string& path, const std::string& name) {
    complain("%s: refusing '%s': the name '%s' would leave '%s'", image.path.c_str(), Printable(path).c_str(),
             Printable(name).c_str(), dir.c_str());
    ok = false;
  }

  void Directory(std::uint32_t d, std::size_t& file) {
    const TreeDirectory& directory = tree.directories[d];
    std::size_t first = file;
    while (file < tree.files.size() && tree.files[file].directory == d) ++file;
    if (d != 0 && (refused[directory.parent] || NameLeaves(directory.name))) {
      refused[d] = true;
      if (!refused[directory.parent]) Refuse(directory.path, directory.name);
      return;
    }
    int fd = OpenTreeDirectory(tree, d, rootFd);
    if (fd < 0) {
      ok = complain("%s/%s: %s", dir.c_str(), Printable(directory.path.substr(1)).c_str(), std::strerror(errno));
      return;
    }
    for (std::size_t i = first; i < file; ++i) {
      const TreeFile& f = tree.files[i];
      std::string path = tree.FilePath(f);
      if (NameLeaves(f.name)) {
        Refuse(path, f.name);
        continue;
      }
      std::string shown = dir + Printable(path);
      if (!WriteFileAt(image, fd, f.name, shown, {path, f.start, f.end})) ok = false;
    }
    ::close(fd);
  }
};

bool ExtractAll(RomImage& image, const RomTree& tree, const std::string& dir) {
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  int rootFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return complain("%s: %s", dir.c_str(), std::strerror(errno));
  TreeExtraction extraction{image, tree, dir, rootFd, std::vector<bool>(tree.directories.size())};
  std::size_t file = 0;
  for (std::uint32_t d = 0; d < tree.directories.size(); ++d) extraction.Directory(d, file);
  ::close(rootFd);
  return extraction.ok;
}
}  // namespace

int ExtractCommand(const std::string& rom, const std::string& what, const InspectOptions& options) {
  RomImage image;
  RomTree tree;
  if (!OpenRomImage(rom, image) || !ReadRomTree(image, tree)) return kInspectFailed;
  if (!options.allDir.empty()) return ExtractAll(image, tree, options.allDir) ? kInspectOk : kInspectFailed;
  Found file;
  if (!FindFile(tree, what, file))
    return complain("%s: no file '%s' in the image", rom.c_str(), Printable(what).c_str()), kInspectFailed;
  if (!options.output.empty()) return ExtractToFile(image, options.output, file) ? kInspectOk : kInspectFailed;
  return CopyRange(image, file.start, file.end, STDOUT_FILENO, "standard output") ? kInspectOk : kInspectFailed;
}
