// cartinfo extract: one file's bytes to a file or standard output, or the
// whole tree into a directory.
//
// Every file is written as a pending file beside its final name and renamed
// over it only once all of it is written (the replaced-output service, which
// also removes a pending file when the run is stopped), so no half-written
// file ever stands under a final name.  Every name of the image is checked
// before it becomes part of a path: a name that is empty, "." or "..", or
// holds "/" or NUL could leave the directory and is refused and named, never
// written.
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/replaced_output.h"
#include "inspect/commands.h"
#include "inspect/inspect_messages.h"
#include "inspect/rom_tree.h"

namespace {
constexpr const char* kRomScheme = "rom:/";
constexpr std::size_t kRomSchemeLength = 5;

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

// Writes the file's bytes under `path` through a pending file that is renamed
// into place only when all of it is written; a failure removes it.
bool WriteFile(RomImage& image, const std::string& path, const Found& file) {
  int fd = BeginReplacement(path.c_str());
  if (fd < 0) return false;
  bool copied = CopyRange(image, file.start, file.end, fd, Printable(path));
  int closeError = ::close(fd) == 0 ? 0 : errno;
  if (copied && closeError == 0) return CommitReplacements();
  AbandonReplacements();
  // A failed copy has been named already.
  return copied ? complain("%s: %s", Printable(path).c_str(), std::strerror(closeError)) : false;
}

// ---- The whole tree --------------------------------------------------------

bool NameLeaves(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
         name.find('\0') != std::string::npos;
}

struct TreeExtraction {
  RomImage& image;
  const RomTree& tree;
  const std::string& dir;
  std::vector<bool> refused;  // per directory: it or a parent has a name that leaves
  bool ok = true;

  void Refuse(const std::string& path, const std::string& name) {
    complain("%s: refusing '%s': the name '%s' would leave '%s'", image.path.c_str(), Printable(path).c_str(),
             Printable(name).c_str(), dir.c_str());
    ok = false;
  }

  // False when the host refused a directory or a file: the reason would be
  // the same for every file after it (DIR a regular file, the disk full), so
  // the extraction stops at the first.  A refused name is the image's fault
  // and only that file is left out.
  bool Directory(std::uint32_t d, std::size_t& file) {
    const TreeDirectory& directory = tree.directories[d];
    std::size_t first = file;
    while (file < tree.files.size() && tree.files[file].directory == d) ++file;
    if (d != 0 && (refused[directory.parent] || NameLeaves(directory.name))) {
      refused[d] = true;
      if (!refused[directory.parent]) Refuse(directory.path, directory.name);
      return true;
    }
    std::error_code failure;
    std::filesystem::create_directories(dir + directory.path, failure);
    if (failure) {
      return ok = complain("%s: %s", Printable(dir + directory.path).c_str(), failure.message().c_str());
    }
    for (std::size_t i = first; i < file; ++i) {
      const TreeFile& f = tree.files[i];
      std::string path = tree.FilePath(f);
      if (NameLeaves(f.name)) {
        Refuse(path, f.name);
        continue;
      }
      if (!WriteFile(image, dir + path, {path, f.start, f.end})) return ok = false;
    }
    return true;
  }
};

bool ExtractAll(RomImage& image, const RomTree& tree, const std::string& dir) {
  // Paths of the tree begin with "/"; a trailing slash of DIR is dropped.
  std::string root = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  TreeExtraction extraction{image, tree, root, std::vector<bool>(tree.directories.size())};
  std::size_t file = 0;
  for (std::uint32_t d = 0; d < tree.directories.size() && extraction.Directory(d, file); ++d) {
  }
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
  if (!options.output.empty()) return WriteFile(image, options.output, file) ? kInspectOk : kInspectFailed;
  return CopyRange(image, file.start, file.end, STDOUT_FILENO, "standard output") ? kInspectOk : kInspectFailed;
}
