// Escaping for markup and writing finished documents.
#include "inspect/markup.h"

#include <outputs/pending_output.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "inspect/inspect_messages.h"

// Works byte by byte, so the two bytes C3 A9 become \xC3\xA9.
std::string MarkupText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Unsigned, so a byte from 0x80 up stays positive and %02X prints exactly two digits.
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
          // Holds the backslash, the x, two hex digits and the terminating null.
          char byte[5];
          std::snprintf(byte, sizeof byte, "\\x%02X", c);
          escaped += byte;
        }
    }
  }
  return escaped;
}

std::string Markup(std::string_view name) { return MarkupText(Printable(std::string(name))); }

// Each step runs only while error is 0, so the message reports the first failure. A failed write's
// errno is copied at once, before another call can change it.
bool WriteDocument(const std::string& path, const std::string& text) {
  outputs::PendingOutput out = outputs::PendingOutput::Create(path);
  int error = out ? 0 : out.error();
  if (error == 0 && !outputs::WriteAll(out.fd(), text.data(), text.size())) error = errno;
  if (error == 0 && !out.Commit(outputs::DurableRequested())) error = out.error();
  if (error == 0) return true;
  out.Abandon();
  return complain("%s: %s", Printable(path).c_str(), std::strerror(error));
}
