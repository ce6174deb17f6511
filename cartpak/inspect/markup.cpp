// Escaping for markup and writing finished documents.
#include "inspect/markup.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/replaced_output.h"
#include "inspect/inspect_messages.h"

std::string Markup(std::string_view text) {
  std::string shown = Printable(std::string(text)), escaped;
  escaped.reserve(shown.size());
  for (char c : shown) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

bool WriteDocument(const std::string& path, const std::string& text) {
  int fd = BeginReplacement(path.c_str());
  if (fd < 0) return false;
  int error = 0;
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) error = put < 0 ? errno : ENOSPC;
    else done += std::size_t(put);
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) return CommitReplacements();
  AbandonReplacements();
  return complain("%s: %s", Printable(path).c_str(), std::strerror(error));
}
