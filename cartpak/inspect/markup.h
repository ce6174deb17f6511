// Text from an image inside SVG and HTML.  A name may hold any byte, so it is
// first made printable (bytes outside printable ASCII as \xNN, which also
// keeps the document valid UTF-8 and free of the control characters XML
// forbids), then every character that markup gives a meaning to is written
// as a character reference, which is safe in text and in quoted attributes.
#pragma once

#include <string>
#include <string_view>

std::string Markup(std::string_view name);
// Text that is printable already (a message, a check's detail naming files
// through Printable): escaped for markup, any byte outside printable ASCII
// still written as \xNN.
std::string MarkupText(std::string_view text);

// Writes a finished document (a map, a report) under `path` through a pending
// file renamed into place only when all of it is written; false after a
// message naming the file.
bool WriteDocument(const std::string& path, const std::string& text);
