// A run's define table: NAME=VALUE pairs from -D options and value files,
// newest first, with the process environment as fallback.  The spec lexer expands
// every $(NAME) reference in a spec line from it before scanning the line, the
// platform selection reads TARGET_PLATFORM, the signature step its key names.
//
// Defining a name again hides the older definition and nothing is ever
// removed, so the table keeps just the newest value of each name, found in
// constant time however many references a spec file makes.
#include "defines.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "messages.h"
#include "run_settings.h"
#include "text_buffer.h"

namespace {
constexpr const char* kTraceDefine = "DEFINE:$(%s)=\"%s\"\n";
constexpr const char* kCantOpenValueFile = "Cannot open file \"%s\".\n";
constexpr const char* kStandardInput = "-";
constexpr const char* kPlatformName = "TARGET_PLATFORM";
constexpr const char* kBadPlatform = "Error define value : TARGET_PLATFORM=%s\n";
constexpr const char* kTracePlatform =
    "TARGET_PLATFORM = %s  PlatformCode = 0x%02x IsSignatureEnable = %d\n";
constexpr unsigned char kExtendedPlatformBit = 0x02;

struct PlatformRow {
  const char* name;
  unsigned char code;
};
// The first row is the default when TARGET_PLATFORM is not defined.
constexpr PlatformRow kPlatforms[] = {
    {"ZEB-LTD", 3},
    {"ZEB-HYB", 2},
};

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Reads one line of any length, without its line end; false at end of file.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  if (c == EOF && line.empty()) return false;
  while (!line.empty() && IsLineEnd(line.back())) line.pop_back();
  return true;
}

// Where the base name and its extension dot lie in a file path value.
struct PathPieces {
  std::size_t baseStart;
  std::optional<std::size_t> dot;
};

PathPieces SplitPathValue(std::string_view value) {
  const std::size_t separator = value.find_last_of("/:\\");
  const std::size_t baseStart = separator == std::string_view::npos ? 0 : separator + 1;
  const std::string_view base = value.substr(baseStart);
  if (base == "." || base == "..") return {baseStart, std::nullopt};
  // A hidden name like ".profile" is all extension.
  if (base.size() > 1 && base[0] == '.') return {baseStart, baseStart};
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return {baseStart, std::nullopt};
  return {baseStart, baseStart + dot};
}

// The part of a value that a modifier letter selects (h head, t tail, r root,
// e extension); any other letter selects the whole value.
std::string_view ApplyModifier(std::string_view value, char modifier) {
  const PathPieces pieces = SplitPathValue(value);
  switch (modifier) {
    case 'h': return value.substr(0, pieces.baseStart);
    case 't': return value.substr(pieces.baseStart);
    case 'r': return pieces.dot ? value.substr(0, *pieces.dot) : value;
    case 'e': return pieces.dot ? value.substr(*pieces.dot + 1) : std::string_view();
    default: return value;
  }
}

// The body of $(...) is NAME or NAME:m; an undefined name expands to nothing.
// False, with nothing appended, when the value would take `out` past `limit`.
bool AppendReference(const DefineTable& defines, TextBuffer& out, std::string_view body, std::size_t limit,
                     std::vector<std::string>* undefined) {
  const bool hasModifier = body.size() > 2 && body[body.size() - 2] == ':';
  const std::string name(hasModifier ? body.substr(0, body.size() - 2) : body);
  const std::optional<std::string> value = defines.Lookup(name.c_str());
  if (!value) {
    if (undefined) undefined->push_back(name);
    return true;
  }
  const std::string_view expanded = hasModifier ? ApplyModifier(*value, body.back()) : *value;
  if (expanded.size() > limit - out.size()) return false;
  out.Append(expanded.data(), expanded.size());
  return true;
}
}  // namespace

void DefineTable::Define(Diagnostics& diag, const char* text) {
  const char* equals = std::strchr(text, '=');
  std::string name = equals ? std::string(text, equals) : std::string(text);
  if (name.empty()) return;
  std::string value = equals ? std::string(equals + 1) : std::string();
  trace(diag, kTraceDefine, name.c_str(), value.c_str());
  values_.insert_or_assign(std::move(name), std::move(value));
}

namespace {
bool CantOpenValueFile(Diagnostics& diag, const char* path, int reason) {
  message(diag, kCantOpenValueFile, path);
  fileReason(diag, path, reason);
  return false;
}
}  // namespace

bool DefineTable::ReadValueFile(Diagnostics& diag, const char* path) {
  const bool fromStdin = std::strcmp(path, kStandardInput) == 0;
  std::FILE* file = fromStdin ? stdin : std::fopen(path, "rb");
  if (!file) return CantOpenValueFile(diag, path, errno);
  std::string line;
  while (ReadLine(file, line)) Define(diag, line.c_str());
  // A name that opens but cannot be read (a directory) must not pass for an
  // empty value file.
  const bool readable = !std::ferror(file);
  const int reason = errno;
  if (!fromStdin) std::fclose(file);
  return readable || CantOpenValueFile(diag, path, reason);
}

std::optional<std::string> DefineTable::Lookup(const char* name) const {
  if (const auto entry = values_.find(name); entry != values_.end()) return entry->second;
  if (const char* value = std::getenv(name)) return std::string(value);
  return std::nullopt;
}

bool SelectPlatform(Diagnostics& diag, const DefineTable& defines, PlatformRecord& platform) {
  const std::string value = defines.Lookup(kPlatformName).value_or(kPlatforms[0].name);
  for (const PlatformRow& row : kPlatforms) {
    if (value != row.name) continue;
    platform.code = row.code;
    platform.signatureEnabled = (row.code & kExtendedPlatformBit) ? 1 : 0;
    trace(diag, kTracePlatform, value.c_str(), platform.code, platform.signatureEnabled);
    return true;
  }
  return error(diag, kBadPlatform, value.c_str());
}

// The result is counted while it grows, so a line of many references to a
// long value fails as soon as it passes the limit instead of first building
// all of it.
std::optional<std::string> DefineTable::Expand(const char* text, std::size_t limit,
                                               std::vector<std::string>* undefined) const {
  TextBuffer out;
  bool closersLeft = true;  // once no ")" follows, no later "$(" can close either
  for (const char* at = text; *at;) {
    if (closersLeft && at[0] == '$' && at[1] == '(') {
      const char* close = std::strchr(at + 2, ')');
      if (close) {
        if (!AppendReference(*this, out, std::string_view(at + 2, static_cast<std::size_t>(close - at - 2)), limit,
                             undefined))
          return std::nullopt;
        at = close + 1;
        continue;
      }
      closersLeft = false;
    }
    if (out.size() == limit) return std::nullopt;
    out.Append(*at++);
  }
  return out.Take();
}
