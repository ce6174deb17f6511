// Escaping for markup and writing finished documents.
#include "inspect/markup.h"

#include <unistd.h>

#include <outputs/pending_output.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/inspect_messages.h"

std::string MarkupText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default:
        if (c >= 0x20 && c < 0x7F) {
          escaped += char(c);
        } else {
          char byte[5];
          std::snprintf(byte, sizeof byte, "\\x%02X", c);
          escaped += byte;
        }
    }
  }
  return escaped;
}

std::string Markup(std::string_view name) { return MarkupText(Printable(std::string(name))); }

bool WriteDocument(const std::string& path, const std::string& text) {
  outputs::PendingOutput out = outputs::PendingOutput::Create(path);
  int error = out ? 0 : out.error();
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    ssize_t put = ::write(out.fd(), text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) error = put < 0 ? errno : ENOSPC;
    else done += std::size_t(put);
  }
  if (error == 0 && !out.Commit(outputs::DurableRequested())) error = out.error();
  if (error == 0) return true;
  out.Abandon();
  return complain("%s: %s", Printable(path).c_str(), std::strerror(error));
}
