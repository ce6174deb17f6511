// Path algebra shared by the command line, the spec file and the list file.
//
// Every path is brought into one normal form, [drive] ["/"] "." ("/" part)*,
// so that joining, comparing and cutting prefixes work on text alone: the
// wildcard walk relies on a pattern and a listed entry agreeing character for
// character up to their last component.  "/" is the separator; a drive prefix
// ("C:") is kept as written.  A path may hold at most 256 components; a longer
// one is refused with a message and an empty result, which no valid normal
// form can be, so the refusal travels to the caller's next check.
#include "paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/run_settings.h"

namespace {
constexpr std::size_t kMaxComponents = 256;
constexpr const char* kCantGoUp = "Can't go up directory, '..' Ignored. %s";
constexpr const char* kTooManyComponents = "Too many components (more than 256) in path %s";
constexpr const char* kCantGetStatus = "Can't get status %s";
constexpr const char* kUnknownFileType = "Unknown file type %s";
constexpr const char* kCantAccessCwd = "Can't access current directory";
constexpr const char* kTraceSrcPath = "        GetSrcPath: [%s]\n";
constexpr const char* kTraceDestPath = "        GetDestPath: [%s]\n";
constexpr const char* kRunningExecutable = "/proc/self/exe";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Everything up to and including a colon that comes before any separator.
std::size_t DrivePrefixLength(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == ':') return i + 1;
    if (IsSeparator(path[i])) return 0;
  }
  return 0;
}

// Characters that give a path a drive, a root or a separator of their own.
bool HasDriveOrBackslash(std::string_view text) {
  for (char c : text)
    if (c == ':' || c == '\\') return true;
  return false;
}

// The component count of a name that normalizes to itself but for a leading
// "/": non-empty components, none "." or "..", no colon and no backslash.
// 0 for any other name.  Such a name joined to a directory's normal form is
// the two put side by side, which spares the path two normalizations.
std::size_t PlainComponentCount(std::string_view name) {
  if (!name.empty() && name[0] == '/') name.remove_prefix(1);
  std::size_t count = 0;
  std::size_t partStart = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    const char c = i < name.size() ? name[i] : '/';
    if (c == ':' || c == '\\') return 0;
    if (c != '/') continue;
    const std::size_t length = i - partStart;
    if (length == 0 || (length <= 2 && name.compare(partStart, length, "..", length) == 0)) return 0;  // "", ".", ".."
    ++count;
    partStart = i + 1;
  }
  return count;
}

bool IsRooted(std::string_view rest) {
  if (!rest.empty() && IsSeparator(rest[0])) return true;
  for (std::size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i] == ':' && IsSeparator(rest[i + 1])) return true;
  }
  return false;
}

// The component stack of a path being normalized.  `fixed` counts the leading
// ".." of a relative path, which no later ".." may pop.
struct ComponentStack {
  std::vector<std::string_view> parts;
  std::size_t fixed = 0;
};

void PushComponent(Diagnostics& diag, ComponentStack& stack, std::string_view part, bool resolve, bool rooted,
                   const char* path) {
  if (part.empty() || part == ".") return;
  if (part != ".." || !resolve) {
    stack.parts.push_back(part);
  } else if (stack.parts.size() > stack.fixed) {
    stack.parts.pop_back();
  } else if (rooted) {
    error(diag, kCantGoUp, path);
  } else {
    stack.parts.push_back(part);
    stack.fixed = stack.parts.size();
  }
}

std::string JoinNormalized(std::string_view drive, bool rooted, const ComponentStack& stack) {
  std::size_t length = drive.size() + 2;
  for (std::string_view part : stack.parts) length += 1 + part.size();
  std::string out;
  out.reserve(length);
  out.append(drive);
  if (rooted) out += '/';
  out += '.';
  for (std::string_view part : stack.parts) {
    out += '/';
    out += part;
  }
  return out;
}

std::string DirectoryOfRunningProgram() {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t length = readlink(kRunningExecutable, target.data(), target.size());
    if (length < 0) return std::string();
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return DirPart(target.c_str());
    }
    target.resize(target.size() * 2);
  }
}
}  // namespace

std::string NormalizePath(Diagnostics& diag, const char* path, bool resolve) {
  const std::string_view whole(path);
  const std::size_t driveLength = DrivePrefixLength(whole);
  const std::string_view rest = whole.substr(driveLength);
  const bool rooted = IsRooted(rest);
  // Paths are normalized several times per host file: the stack's storage is
  // kept from one call to the next instead of being grown again each time.
  static thread_local ComponentStack stack;
  stack.parts.clear();
  stack.fixed = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    PushComponent(diag, stack, rest.substr(start, slash - start), resolve, rooted, path);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The limit is on the result: components that a later ".." folds away do
  // not count against it.
  if (stack.parts.size() > kMaxComponents) return error(diag, kTooManyComponents, path), std::string();
  return JoinNormalized(whole.substr(0, driveLength), rooted, stack);
}

namespace {
// A normal form has one "/" before each component, and one more when rooted.
std::size_t ComponentCount(std::string_view normal) {
  const std::string_view rest = normal.substr(DrivePrefixLength(normal));
  const std::size_t slashes = std::size_t(std::count(rest.begin(), rest.end(), '/'));
  return slashes - (!rest.empty() && rest[0] == '/' ? 1 : 0);
}

// The normal form of the directory a join was last given: every host file of
// a title is joined to the same host root, every ROM path to the same root.
// Only a directory that normalized without a message is kept (no ".." and not
// too long), so taking it from here instead of normalizing again changes
// nothing but the time.  `plain` tells that the form has no drive and no
// backslash, so that a plain name may be put after it as it stands.
class JoinDirectory {
 public:
  const std::string& Normal(Diagnostics& diag, const char* dir) {
    if (kept_ && dir_ == dir) return normal_;
    normal_ = NormalizePath(diag, dir, true);
    kept_ = !normal_.empty() && std::strstr(dir, "..") == nullptr;
    dir_ = kept_ ? dir : "";
    plain_ = !normal_.empty() && !HasDriveOrBackslash(normal_);
    components_ = plain_ ? ComponentCount(normal_) : 0;
    return normal_;
  }
  // Whether `name` of `nameComponents` (PlainComponentCount) may follow the
  // normal form as it stands, within the component limit.
  bool TakesPlain(std::size_t nameComponents) const {
    return plain_ && nameComponents > 0 && components_ + nameComponents <= kMaxComponents;
  }

 private:
  std::string dir_, normal_;
  std::size_t components_ = 0;
  bool kept_ = false, plain_ = false;
};

// The normal form followed by a plain name, without the name's leading "/".
std::string JoinPlain(const std::string& normal, std::string_view name) {
  if (name[0] == '/') name.remove_prefix(1);
  std::string joined;
  joined.reserve(normal.size() + 1 + name.size());
  joined.append(normal).append(1, '/').append(name);
  return joined;
}
}  // namespace

std::string GetSrcPath(Diagnostics& diag, const char* dir, const char* name) {
  static thread_local JoinDirectory base;
  const std::string& normalDir = base.Normal(diag, dir);
  if (base.TakesPlain(PlainComponentCount(name))) {
    const std::string joined = JoinPlain(normalDir, name);
    trace(diag, kTraceSrcPath, joined.c_str());
    return joined;
  }
  const std::string normalName = normalDir.empty() ? std::string() : NormalizePath(diag, name, true);
  if (normalName.empty()) return std::string();
  const std::string joined = NormalizePath(diag, (normalDir + "/" + normalName).c_str(), false);
  trace(diag, kTraceSrcPath, joined.c_str());
  return joined;
}

// A name read from a directory is taken literally: the "\\" and ":" rules are
// for paths written in a spec file, and applied to a listed name they would
// make it another file's path (the walk refuses such a name, naming it).
std::string LiteralEntryPath(Diagnostics& diag, const char* dir, const char* name) {
  std::string joined = NormalizePath(diag, dir, true);
  if (joined.empty()) return joined;  // the directory's own failure, reported
  joined.append(1, '/').append(name);
  trace(diag, kTraceSrcPath, joined.c_str());
  return joined;
}

std::string GetEntrySrcPath(Diagnostics& diag, const char* dir, std::string& normalDir, const char* name) {
  const std::string_view entry(name);
  if (entry != "." && entry != ".." && entry.find('/') == std::string_view::npos && HasDriveOrBackslash(entry))
    return LiteralEntryPath(diag, dir, name);
  const bool plain = !entry.empty() && entry != "." && entry != ".." && entry.find('/') == std::string_view::npos &&
                     !HasDriveOrBackslash(entry);
  // Each component takes two characters at least, so a short form is within
  // the limit without counting.
  const bool roomForOne = normalDir.size() < 2 * kMaxComponents || ComponentCount(normalDir) < kMaxComponents;
  if (!plain || normalDir.empty() || !roomForOne) {
    std::string path = GetSrcPath(diag, dir, name);
    // The directory's normal form is what stands before a plain name.
    if (plain && normalDir.empty() && path.size() > entry.size() && path[path.size() - entry.size() - 1] == '/' &&
        path.compare(path.size() - entry.size(), std::string::npos, entry) == 0)
      normalDir = path.substr(0, path.size() - entry.size() - 1);
    return path;
  }
  std::string joined;
  joined.reserve(normalDir.size() + 1 + entry.size());
  joined.append(normalDir).append(1, '/').append(entry);
  trace(diag, kTraceSrcPath, joined.c_str());
  return joined;
}

namespace {
// A root whose normal form comes without a message and roots a name the way
// the whole path would: not empty (an empty root leaves the joining "/" in
// front, which roots the path), no "..", no drive or backslash, and too few
// slashes to pass the component limit.
bool QuietRoot(std::string_view dir) {
  return !dir.empty() && dir.find("..") == std::string_view::npos && !HasDriveOrBackslash(dir) &&
         std::size_t(std::count(dir.begin(), dir.end(), '/')) < kMaxComponents;
}
}  // namespace

std::string GetDestPath(Diagnostics& diag, const char* dir, const char* name) {
  static thread_local JoinDirectory root;
  const std::size_t nameComponents = PlainComponentCount(name);
  std::string joined;
  if (nameComponents > 0 && QuietRoot(dir)) {
    const std::string& normalRoot = root.Normal(diag, dir);
    if (root.TakesPlain(nameComponents)) joined = JoinPlain(normalRoot, name);
  }
  if (joined.empty()) joined = NormalizePath(diag, (std::string(dir) + "/" + name).c_str(), true);
  trace(diag, kTraceDestPath, joined.c_str());
  return joined;
}

void StripDotSlash(std::string& path) {
  std::size_t at = DrivePrefixLength(path);
  if (at < path.size() && path[at] == '/') ++at;
  if (path.compare(at, 2, "./") == 0) path.erase(at, 2);
}

std::string Slashes(const char* path) {
  std::string copy(path);
  ToSlashes(copy);
  return copy;
}

void ToSlashes(std::string& path) { std::replace(path.begin(), path.end(), '\\', '/'); }

std::string ChangeExtension(const char* path, const char* ext) {
  const std::string_view whole(path);
  const std::size_t slash = whole.rfind('/');
  const std::size_t dot = whole.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(whole.substr(0, hasExtension ? dot : whole.size())) + ext;
}

std::string DirPart(const char* path) {
  const std::string_view whole(path);
  const std::size_t last = whole.find_last_of("/:");
  if (last == std::string_view::npos) return ".";
  if (whole[last] == ':') return std::string(whole.substr(0, last)) + ":.";
  return std::string(whole.substr(0, last));
}

std::string BasePart(const char* path) {
  const std::string_view whole(path);
  const std::size_t last = whole.find_last_of("/:");
  return std::string(last == std::string_view::npos ? whole : whole.substr(last + 1));
}

bool PathStatus(Diagnostics& diag, const char* path, struct stat& status) {
  return stat(path, &status) == 0 || systemError(diag, kCantGetStatus, path);
}

bool PathStatusAt(Diagnostics& diag, int dirFd, const char* name, const char* path, struct stat& status) {
  return fstatat(dirFd, name, &status, 0) == 0 || systemError(diag, kCantGetStatus, path);
}

PathKind ClassifyPath(Diagnostics& diag, const char* path) {
  struct stat status;
  if (!PathStatus(diag, path, status)) return PathKind::Failure;
  return ClassifyStatus(diag, path, status);
}

PathKind ClassifyStatus(Diagnostics& diag, const char* path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(status.st_mode)) return PathKind::Directory;
  return error(diag, kUnknownFileType, path), PathKind::Failure;
}

bool CurrentDirectory(Diagnostics& diag, std::string& directory) {
  std::string buffer(260, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return fatal(diag, kExitInternal, "%s", kCantAccessCwd);
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  directory = std::move(buffer);
  return true;
}

ProgramRecord ProgramPaths(const char* firstWord) {
  const std::string word = Slashes(firstWord);
  ProgramRecord program;
  program.name = ChangeExtension(BasePart(word.c_str()).c_str(), "");
  // Started through PATH, the first word has no directory; the settings files
  // lie next to the executable that actually runs.
  program.dir = DirectoryOfRunningProgram();
  if (program.dir.empty()) program.dir = DirPart(word.c_str());
  return program;
}
