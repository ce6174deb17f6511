// Wildcard expansion behind the spec file's File statement.
//
// A pattern is normalized, then expanded one component at a time: a component
// without "*" or "?" is taken as it stands, one with them is compared against
// every entry of the directory reached so far.  Listings are sorted byte-wise
// so the order of the ROM's files never depends on the host's directory order.
// Matched directories are walked depth first; a reject pattern is tested on
// the last component of every path met, at every depth.  Links are followed,
// but one leading back into a directory being walked is reported as a loop.
#include "wildcards.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "base/messages.h"
#include "paths.h"

namespace {
constexpr const char* kCantReadDirectory = "Can't read directory %s";
constexpr const char* kNothingMatched = "No file or directory matched %s";
constexpr const char* kWildcardInRoot = "Wildcard in Root is not supported";
constexpr const char* kDirectoryLoop = "Directory loop at %s";
constexpr const char* kSeparatorInName = "'%s' holds '%c' in its name, which spec paths read as a separator";
constexpr const char* kTraceListing = "DirectoryList: Name [%s]\n";
constexpr const char* kTraceEntry = " :%s\n";
constexpr const char* kTraceGlobbing = "PathGlobbing : Name [%s]->[%s]\n";
constexpr const char* kTraceNotFound = "        File Not Found [%s]\n";
constexpr const char* kTraceFound = "        File Found [%s]\n";
constexpr const char* kTraceCompare = "        WildCardCmp: [%s] [%s]\n";
constexpr const char* kTraceForeach = "ForeachFile :  baseName[%s]  fileName[%s]\n";
constexpr const char* kTraceForeachPaths = "ForeachFile : cBaseName[%s] cPathName[%s]\n";
constexpr const char* kTraceCallback = "        ForeachFile_CallBack path[%s] base[%s]\n";

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }


// The entry names of a directory, kept one after the other in one text
// (each ended by a NUL) and sorted as views of it: a directory may hold
// thousands of names, and a sort moving strings copies them all.
class ListedNames {
 public:
  void Add(const char* name) {
    const std::size_t length = std::strlen(name);
    spans_.push_back(Span{text_.size(), length});
    text_.append(name, length + 1);
  }
  void Sort() {
    std::sort(spans_.begin(), spans_.end(), [&](const Span& a, const Span& b) { return View(a) < View(b); });
  }
  std::size_t size() const { return spans_.size(); }
  // The i-th name, ended by a NUL.
  std::string_view operator[](std::size_t i) const { return View(spans_[i]); }

 private:
  struct Span {
    std::size_t at;
    std::size_t length;
  };
  std::string_view View(const Span& span) const { return std::string_view(text_).substr(span.at, span.length); }

  std::string text_;
  std::vector<Span> spans_;
};

// Entry names of a directory without "." and "..", sorted byte-wise.
// A directory open for its listing; it stays open while its entries are
// visited, so that their stats can be taken relative to it.
class ListingStream {
 public:
  explicit ListingStream(const char* dir) : stream_(opendir(dir)) {}
  ListingStream(const ListingStream&) = delete;
  ListingStream& operator=(const ListingStream&) = delete;
  ~ListingStream() {
    if (stream_) closedir(stream_);
  }
  DIR* Stream() const { return stream_; }
  int Fd() const { return stream_ ? dirfd(stream_) : -1; }

 private:
  DIR* stream_;
};

bool ListNames(Diagnostics& diag, const char* dir, const ListingStream& listing, ListedNames& names) {
  DIR* stream = listing.Stream();
  if (!stream) return systemError(diag, kCantReadDirectory, dir);
  // readdir ends a listing both at its end and on a read error; only errno
  // tells them apart, and a listing cut short must not pass as complete.
  errno = 0;
  while (const dirent* entry = readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.Add(entry->d_name);
    errno = 0;
  }
  if (errno != 0) return systemError(diag, kCantReadDirectory, dir);
  names.Sort();
  return true;
}

// The directory of the entries being listed, open for their stats.  The
// directory opened is the path's own directory part, so the lookup reaches
// the same file the path names; when that part is the listed directory as
// the listing named it, the listing's own descriptor serves.
class EntryDirectory {
 public:
  EntryDirectory(std::string_view listedDir, int listedFd) : listedDir_(listedDir), listedFd_(listedFd) {}
  EntryDirectory(const EntryDirectory&) = delete;
  EntryDirectory& operator=(const EntryDirectory&) = delete;
  ~EntryDirectory() { Close(); }

  // The entry `path` of `name`; without an open directory when the path does
  // not end in "/" and the name, or is too long for the kernel to take whole
  // (then the stat of the path itself fails as it did).
  ListedEntry Entry(const std::string& path, std::string_view name) {
    const std::size_t nameAt = path.size() - name.size();
    if (name.empty() || path.size() >= PATH_MAX || path.size() <= name.size() || path[nameAt - 1] != '/' ||
        path.compare(nameAt, std::string::npos, name) != 0)
      return ListedEntry{path, -1, 0};
    const std::string_view dir(path.data(), nameAt - 1);
    if (listedFd_ >= 0 && dir == listedDir_) return ListedEntry{path, listedFd_, nameAt};
    if (!opened_ || dir != dir_) {
      Close();
      dir_.assign(dir);
      fd_ = open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      opened_ = true;
    }
    return ListedEntry{path, fd_, nameAt};
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    opened_ = false;
  }
  const std::string_view listedDir_;
  const int listedFd_;
  std::string dir_;
  int fd_ = -1;
  bool opened_ = false;
};

// One PathGlobbing call: the caller's visitor, the matches counted so far and
// the directories listed.
struct Globbing {
  Diagnostics& diag;
  MatchVisitor visit;
  void* data;
  std::vector<std::string>* listed;
  std::size_t matches = 0;
};

bool Expand(Globbing& glob, const std::string* prefix, std::string_view rest);

// The entries of a directory compared against a wildcard component.
struct WildcardStep {
  Globbing* glob;
  const std::string* pattern;  // the prefix so far, its last component holding the wildcard
  std::string_view rest;
};

bool VisitWildcardEntry(const ListedEntry& entry, void* data) {
  auto* step = static_cast<WildcardStep*>(data);
  Diagnostics& diag = step->glob->diag;
  trace(diag, kTraceCompare, step->pattern->c_str(), entry.path.c_str());
  if (!WildCardCmp(step->pattern->c_str(), entry.path.c_str())) return true;
  return Expand(*step->glob, &entry.path, step->rest);
}

// The one stat of a match goes on with it, so the walk need not ask again.
bool VisitMatch(Globbing& glob, const std::string& path) {
  Diagnostics& diag = glob.diag;
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    trace(diag, kTraceNotFound, path.c_str());
    return true;  // a missing name is only an error when nothing matches at all
  }
  trace(diag, kTraceFound, path.c_str());
  ++glob.matches;
  return glob.visit(path, status, glob.data);
}

bool Expand(Globbing& glob, const std::string* prefix, std::string_view rest) {
  if (rest.empty()) return VisitMatch(glob, prefix ? *prefix : std::string());
  const std::size_t slash = rest.find('/');
  const std::string_view component = rest.substr(0, slash);
  const std::string_view nextRest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  const std::string nextPrefix = prefix ? *prefix + "/" + std::string(component) : std::string(component);
  if (!HasWildcard(component)) return Expand(glob, &nextPrefix, nextRest);
  WildcardStep step{&glob, &nextPrefix, nextRest};
  return DirectoryList(glob.diag, prefix ? prefix->c_str() : ".", VisitWildcardEntry, &step, *glob.listed);
}

struct DirectoryIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const DirectoryIdentity&) const = default;
};

// One ForeachFile call: the normalized host root, the rejects and the callback.
struct FileWalk {
  Diagnostics& diag;
  std::string base;
  const std::vector<std::string>* rejects;
  FileVisitor callback;
  void* context;
  std::vector<std::string>* listed;
  std::vector<DirectoryIdentity> walking = {};  // the directories open from the match down
};

bool IsRejected(const FileWalk& walk, const std::string& path) {
  const char* last = path.c_str() + (path.rfind('/') + 1);  // the whole path when it has no "/"
  return std::any_of(walk.rejects->begin(), walk.rejects->end(),
                     [&](const std::string& pattern) { return WildCardCmp(pattern.c_str(), last); });
}

// The host root must be a directory prefix of the file; the part after it,
// beginning with "/", is the file's path inside the ROM.
bool HandFileToCallback(const FileWalk& walk, const std::string& path, const struct stat& status) {
  Diagnostics& diag = walk.diag;
  trace(diag, kTraceCallback, path.c_str(), walk.base.c_str());
  if (path.compare(0, walk.base.size(), walk.base) != 0 || path[walk.base.size()] != '/') {
    return error(diag, kWildcardInRoot);
  }
  const HostFileFacts facts{std::uint64_t(status.st_size), std::uint32_t(status.st_mtime)};
  return walk.callback(path.c_str() + walk.base.size(), facts, walk.context);
}

bool VisitFoundPath(const ListedEntry& entry, void* data);

// A link back to a directory being walked would repeat the walk without end.
bool WalkDirectory(FileWalk& walk, const std::string& path, const struct stat& status) {
  Diagnostics& diag = walk.diag;
  const DirectoryIdentity identity{status.st_dev, status.st_ino};
  if (std::find(walk.walking.begin(), walk.walking.end(), identity) != walk.walking.end()) {
    return error(diag, kDirectoryLoop, path.c_str());
  }
  walk.walking.push_back(identity);
  const bool walked = DirectoryList(diag, path.c_str(), VisitFoundPath, &walk, *walk.listed);
  walk.walking.pop_back();
  return walked;
}

// Every path the walk meets is looked at once: its status decides between
// file and directory and gives a file's size and time to the callback.
// A name holding "\\" or ":" could not be written back as a spec path, nor
// survive the list file's paths, so it is refused, naming the character.
bool IsSpecSeparator(char c) { return c == '\\' || c == ':'; }

bool NameFitsSpecPaths(Diagnostics& diag, const std::string& path) {
  const auto at = std::find_if(path.begin() + static_cast<std::ptrdiff_t>(path.rfind('/') + 1), path.end(), IsSpecSeparator);
  return at == path.end() || error(diag, kSeparatorInName, path.c_str(), *at);
}

bool VisitStatedPath(FileWalk& walk, const std::string& path, const struct stat& status) {
  Diagnostics& diag = walk.diag;
  if (!NameFitsSpecPaths(diag, path)) return false;
  switch (ClassifyStatus(diag, path.c_str(), status)) {
    case PathKind::RegularFile: return HandFileToCallback(walk, path, status);
    case PathKind::Directory: return WalkDirectory(walk, path, status);
    case PathKind::Failure: break;
  }
  return false;
}

bool VisitFoundPath(const ListedEntry& entry, void* data) {
  auto* walk = static_cast<FileWalk*>(data);
  if (IsRejected(*walk, entry.path)) return true;
  struct stat status;
  return entry.Status(walk->diag, status) && VisitStatedPath(*walk, entry.path, status);
}

bool VisitMatchedPath(const std::string& path, const struct stat& status, void* data) {
  auto* walk = static_cast<FileWalk*>(data);
  return IsRejected(*walk, path) || VisitStatedPath(*walk, path, status);
}
}  // namespace

bool ListedEntry::Status(Diagnostics& diag, struct stat& status) const {
  if (dirFd >= 0) return PathStatusAt(diag, dirFd, path.c_str() + nameAt, path.c_str(), status);
  return PathStatus(diag, path.c_str(), status);
}

bool WildCardCmp(const char* pattern, const char* text) {
  // Greedy matching that remembers the last "*": on a mismatch the star takes
  // one more character.  Linear in practice, never exponential.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text) {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star) {
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool DirectoryList(Diagnostics& diag, const char* dir, PathVisitor visit, void* data, std::vector<std::string>& listed) {
  if (!dir || !*dir) dir = ".";
  trace(diag, kTraceListing, dir);
  const ListingStream listing(dir);
  ListedNames names;
  if (!ListNames(diag, dir, listing, names)) return false;
  listed.emplace_back(dir);
  std::string normalDir;
  EntryDirectory entryDir(dir, listing.Fd());
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    trace(diag, kTraceEntry, name.data());
    const std::string path = GetEntrySrcPath(diag, dir, normalDir, name.data());
    if (path.empty()) return false;
    if (!visit(entryDir.Entry(path, name), data)) return false;
  }
  return true;
}

bool PathGlobbing(Diagnostics& diag, const char* pattern, MatchVisitor visit, void* data,
                  std::vector<std::string>& listed) {
  const std::string normal = NormalizePath(diag, pattern, true);
  Globbing glob{diag, visit, data, &listed};
  trace(diag, kTraceGlobbing, pattern, normal.c_str());
  if (normal.empty()) return false;
  if (!Expand(glob, nullptr, normal)) return false;
  if (glob.matches == 0) return error(diag, kNothingMatched, pattern);
  return true;
}

bool ForeachFile(Diagnostics& diag, const char* hostRoot, const char* name, const std::vector<std::string>& rejects,
                 FileVisitor callback, void* context, std::vector<std::string>& listed) {
  trace(diag, kTraceForeach, hostRoot, name);
  FileWalk walk{diag, GetSrcPath(diag, hostRoot, ""), &rejects, callback, context, &listed};
  const std::string full = GetSrcPath(diag, hostRoot, name);
  trace(diag, kTraceForeachPaths, walk.base.c_str(), full.c_str());
  if (walk.base.empty() || full.empty()) return false;
  return PathGlobbing(diag, full.c_str(), VisitMatchedPath, &walk, listed);
}
