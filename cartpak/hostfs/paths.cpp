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
  const std::size_t stop = path.find_first_of(":/\\");
  return stop != std::string_view::npos && path[stop] == ':' ? stop + 1 : 0;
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

void PushComponent(ComponentStack& stack, std::string_view part, bool resolve, bool rooted,
                   const char* path) {
  if (part.empty() || part == ".") return;
  if (part != ".." || !resolve) {
    stack.parts.push_back(part);
  } else if (stack.parts.size() > stack.fixed) {
    stack.parts.pop_back();
  } else if (rooted) {
    error(kCantGoUp, path);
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

std::string NormalizePath(const char* path, bool resolve) {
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
    PushComponent(stack, rest.substr(start, slash - start), resolve, rooted, path);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  // The limit is on the result: components that a later ".." folds away do
  // not count against it.
  if (stack.parts.size() > kMaxComponents) return error(kTooManyComponents, path), std::string();
  return JoinNormalized(whole.substr(0, driveLength), rooted, stack);
}

namespace {
// The normal form of the directory GetSrcPath was last given: every host file
// of a title is joined to the same root.  Only a directory that normalized
// without a message is kept (no ".." and not too long), so taking it from here
// instead of normalizing again changes nothing but the time.
const std::string& NormalDirectory(const char* dir) {
  static thread_local std::string lastDir, lastNormal;
  static thread_local bool kept = false;
  if (kept && lastDir == dir) return lastNormal;
  lastNormal = NormalizePath(dir, true);
  kept = !lastNormal.empty() && std::strstr(dir, "..") == nullptr;
  if (kept) lastDir = dir;
  return lastNormal;
}
}  // namespace

std::string GetSrcPath(const char* dir, const char* name) {
  const std::string& normalDir = NormalDirectory(dir);
  const std::string normalName = normalDir.empty() ? std::string() : NormalizePath(name, true);
  if (normalName.empty()) return std::string();
  const std::string joined = NormalizePath((normalDir + "/" + normalName).c_str(), false);
  trace(kTraceSrcPath, joined.c_str());
  return joined;
}

// A normal form has one "/" before each component, and one more when rooted.
std::size_t ComponentCount(const std::string& normal) {
  const std::string_view rest = std::string_view(normal).substr(DrivePrefixLength(normal));
  const std::size_t slashes = std::size_t(std::count(rest.begin(), rest.end(), '/'));
  return slashes - (!rest.empty() && rest[0] == '/' ? 1 : 0);
}

std::string GetEntrySrcPath(const char* dir, std::string& normalDir, const char* name) {
  const std::string_view entry(name);
  const bool plain = !entry.empty() && entry != "." && entry != ".." &&
                     entry.find_first_of("/\\:") == std::string_view::npos;
  if (!plain || normalDir.empty() || ComponentCount(normalDir) >= kMaxComponents) {
    std::string path = GetSrcPath(dir, name);
    // The directory's normal form is what stands before a plain name.
    if (plain && normalDir.empty() && path.size() > entry.size() &&
        path.compare(path.size() - entry.size() - 1, std::string::npos, "/" + std::string(entry)) == 0)
      normalDir = path.substr(0, path.size() - entry.size() - 1);
    return path;
  }
  std::string joined;
  joined.reserve(normalDir.size() + 1 + entry.size());
  joined.append(normalDir).append(1, '/').append(entry);
  trace(kTraceSrcPath, joined.c_str());
  return joined;
}

std::string GetDestPath(const char* dir, const char* name) {
  const std::string joined = NormalizePath((std::string(dir) + "/" + name).c_str(), true);
  trace(kTraceDestPath, joined.c_str());
  return joined;
}

void StripDotSlash(std::string& path) {
  std::size_t at = DrivePrefixLength(path);
  if (at < path.size() && path[at] == '/') ++at;
  if (path.compare(at, 2, "./") == 0) path.erase(at, 2);
}

std::string Slashes(const char* path) {
  std::string copy(path);
  std::replace(copy.begin(), copy.end(), '\\', '/');
  return copy;
}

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

bool PathStatus(const char* path, struct stat& status) {
  return stat(path, &status) == 0 || error(kCantGetStatus, path);
}

PathKind ClassifyPath(const char* path) {
  struct stat status;
  if (!PathStatus(path, status)) return PathKind::Failure;
  return ClassifyStatus(path, status);
}

PathKind ClassifyStatus(const char* path, const struct stat& status) {
  if (S_ISREG(status.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(status.st_mode)) return PathKind::Directory;
  return error(kUnknownFileType, path), PathKind::Failure;
}

std::string CurrentDirectory() {
  std::string buffer(260, '\0');
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) fatal(kExitInternal, "%s", kCantAccessCwd);
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(buffer.find('\0'));
  return buffer;
}

void SetProgramPaths(const char* firstWord) {
  const std::string word = Slashes(firstWord);
  gProgram.name = ChangeExtension(BasePart(word.c_str()).c_str(), "");
  // Started through PATH, the first word has no directory; the settings files
  // lie next to the executable that actually runs.
  gProgram.dir = DirectoryOfRunningProgram();
  if (gProgram.dir.empty()) gProgram.dir = DirPart(word.c_str());
}
