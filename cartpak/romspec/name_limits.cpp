// The counts behind the early limit checks of the file tree.
#include "romspec/name_limits.h"

#include "base/messages.h"
#include "format/rom_tables.h"

namespace {
std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}
}  // namespace

bool NameLimits::Count(Diagnostics& diag, std::string_view romPath, bool getsFileId) {
  if (getsFileId && ++files_ > kMaxFileIds) return error(diag, kMsgTooManyFiles);
  return CountDirectories(diag, romPath);
}

// A walk hands the files of one directory one after the other, so the
// directories of a path are looked at only when its directory changes; each
// prefix up to a "/" after the leading one is a directory below the root.
bool NameLimits::CountDirectories(Diagnostics& diag, std::string_view romPath) {
  const std::size_t last = romPath.rfind('/');
  if (last == std::string_view::npos || last == 0) return true;
  const std::string_view directory = romPath.substr(0, last + 1);
  if (directory == lastDirectory_) return true;
  lastDirectory_ = directory;
  const std::string folded = Folded(directory);
  for (std::size_t end = folded.find('/', 1); end != std::string::npos; end = folded.find('/', end + 1)) {
    if (!directories_.insert(folded.substr(0, end)).second) continue;
    if (directories_.size() + 1 > kMaxDirectories) return error(diag, kMsgTooManyDirectories);
  }
  return true;
}
