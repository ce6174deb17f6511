// The notes of where the spec file named each host file: one table from path
// text to line, filled while the spec file is read and consulted only when a
// message is printed.
#include "file_origins.h"

#include <unordered_map>

#include "messages.h"
#include "run_records.h"

namespace {
constexpr const char* kFromLine = "  (from %s line %d)\n";

struct FileOrigins {
  std::string specFile;
  std::unordered_map<std::string, int> lines;
};
FileOrigins gOrigins;
const RecordReset kFileOriginsReset([] { gOrigins = FileOrigins{}; });
}  // namespace

void BeginFileOrigins(const std::string& specFile) { gOrigins = FileOrigins{specFile, {}}; }

void NoteFileOrigin(const std::string& path, int line) { gOrigins.lines.emplace(path, line); }

int FileOriginLine(const std::string& path) {
  const auto found = gOrigins.lines.find(path);
  return found != gOrigins.lines.end() ? found->second : 0;
}

void NoteDerivedOrigin(const std::string& derived, const std::string& from) {
  if (int line = FileOriginLine(from)) NoteFileOrigin(derived, line);
}

void ShowFileOrigin(const std::string& path) {
  const auto found = gOrigins.lines.find(path);
  if (found != gOrigins.lines.end()) message(kFromLine, gOrigins.specFile.c_str(), found->second);
}
