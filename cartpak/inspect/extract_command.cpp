// cartinfo extract: one file's bytes to a file or standard output, or the
// whole tree into a directory.
//
// Every file is written as a pending output beside its final name and renamed
// over it only once all of it is written (outputs/pending_output.h, which also
// removes a pending file when the run is stopped), so no half-written file
// ever stands under a final name.  Every name of the image is checked before
// it becomes part of a path: a name that is empty, "." or "..", or holds "/"
// or NUL could leave the directory and is refused and named, never written.
//
// The whole tree is written through directory descriptors, opened from the
// target directory one name at a time without following a link: a link or a
// non-directory already standing under a directory's name, a link or a
// non-file under a file's name, and a second file of one name in a directory
// are refused and named, so nothing is ever written outside the target
// directory or over a file written before.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <outputs/pending_output.h>
#include <set>
#include <utility>
#include <vector>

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
    if (!outputs::WriteAll(fd, buffer.data(), count)) return complain("%s: %s", shown.c_str(), std::strerror(errno));
    at += count;
  }
  return true;
}

// Writes the file's bytes through a pending output that is renamed into place
// only when all of it is written; a failure removes it.  `shown` names it.
bool WriteFile(RomImage& image, outputs::PendingOutput output, const std::string& shown, const Found& file) {
  if (!output) return complain("%s: %s", shown.c_str(), std::strerror(output.error()));
  if (!CopyRange(image, file.start, file.end, output.fd(), shown)) return false;
  return output.Commit(outputs::DurableRequested()) ||
         complain("%s: %s", shown.c_str(), std::strerror(output.error()));
}

// ---- The whole tree --------------------------------------------------------

bool NameLeaves(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
         name.find('\0') != std::string::npos;
}

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct TreeExtraction {
  RomImage& image;
  const RomTree& tree;
  const std::string& dir;
  int root;                   // descriptor of the target directory
  std::vector<bool> refused;  // per directory: it or a parent was refused
  bool ok = true;

  void Refuse(const std::string& path, const std::string& why) {
    complain("%s: refusing '%s': %s", image.path.c_str(), Printable(path).c_str(), why.c_str());
    ok = false;
  }
  std::string Shown(const std::string& romPath) const { return "'" + Printable(dir + romPath) + "'"; }

  // What stands under `name` in `parent` and keeps it from being used as a
  // directory (or, for a file, as a file).
  std::string Obstacle(int parent, const std::string& name, const std::string& romPath, bool wantDirectory) const {
    struct stat status;
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(status.st_mode)) return Shown(romPath) + " exists as a symbolic link";
      if (wantDirectory) return Shown(romPath) + " exists and is not a directory";
      if (!S_ISREG(status.st_mode)) return Shown(romPath) + " exists and is not a regular file";
    }
    return Shown(romPath) + ": " + std::strerror(errno);
  }

  // The directory `d`, opened from the target one name at a time and made
  // where missing.  An invalid descriptor after refusing it (something stands
  // under one of its names) or, with `hostFailed` set, after the host refused
  // to make one.
  Descriptor OpenDirectory(std::uint32_t d, bool& hostFailed) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = d; at != 0; at = tree.directories[at].parent) chain.push_back(at);
    Descriptor current(fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
      const TreeDirectory& step = tree.directories[*at];
      if (mkdirat(current.get(), step.name.c_str(), 0777) != 0 && errno != EEXIST) {
        hostFailed = true;
        ok = complain("%s: %s", Printable(dir + step.path).c_str(), std::strerror(errno));
        return Descriptor();
      }
      Descriptor next(openat(current.get(), step.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) {
        Refuse(tree.directories[d].path, Obstacle(current.get(), step.name, step.path, true));
        return Descriptor();
      }
      current = std::move(next);
    }
    return current;
  }

  // False when the host refused the file (the disk full, the directory not
  // writable): the reason would be the same for every file after it.
  bool File(int directory, const TreeFile& f, std::set<std::string>& written) {
    const std::string path = tree.FilePath(f);
    if (NameLeaves(f.name)) return Refuse(path, "the name '" + Printable(f.name) + "' would leave '" + dir + "'"), true;
    if (!written.insert(f.name).second) return Refuse(path, "a second file of that name"), true;
    outputs::PendingOutput output = outputs::PendingOutput::CreateIn(directory, f.name);
    if (!output && (output.error() == ELOOP || output.error() == EEXIST)) {
      return Refuse(path, Obstacle(directory, f.name, path, false)), true;
    }
    return WriteFile(image, std::move(output), Printable(dir + path), {path, f.start, f.end}) || (ok = false);
  }

  // False when the host refused a directory or a file, which ends the
  // extraction; a refused name is the image's fault (or what stands in DIR)
  // and only leaves out what lies under it.
  bool Directory(std::uint32_t d, std::size_t& file) {
    const TreeDirectory& directory = tree.directories[d];
    std::size_t first = file;
    while (file < tree.files.size() && tree.files[file].directory == d) ++file;
    if (d != 0 && (refused[directory.parent] || NameLeaves(directory.name))) {
      refused[d] = true;
      if (!refused[directory.parent]) {
        Refuse(directory.path, "the name '" + Printable(directory.name) + "' would leave '" + dir + "'");
      }
      return true;
    }
    bool hostFailed = false;
    Descriptor opened = OpenDirectory(d, hostFailed);
    if (opened.get() < 0) return refused[d] = true, !hostFailed;
    std::set<std::string> written;
    for (std::size_t i = first; i < file; ++i) {
      if (!File(opened.get(), tree.files[i], written)) return false;
    }
    return true;
  }
};

bool ExtractAll(RomImage& image, const RomTree& tree, const std::string& dir) {
  // Paths of the tree begin with "/"; a trailing slash of DIR is dropped.
  std::string root = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  std::error_code ignored;  // a failure shows when the directory is opened
  std::filesystem::create_directories(root, ignored);
  Descriptor target(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (target.get() < 0) return complain("%s: %s", Printable(root).c_str(), std::strerror(errno));
  TreeExtraction extraction{image, tree, root, target.get(), std::vector<bool>(tree.directories.size())};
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
  if (!options.output.empty()) {
    return WriteFile(image, outputs::PendingOutput::Create(options.output), Printable(options.output), file)
               ? kInspectOk
               : kInspectFailed;
  }
  return CopyRange(image, file.start, file.end, STDOUT_FILENO, "standard output") ? kInspectOk : kInspectFailed;
}
