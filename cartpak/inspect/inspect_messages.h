// Messages of the inspector: "cartinfo: " and the text on standard error, as
// companion programs write them, naming the file and the reason.
#pragma once

#include <string>

constexpr const char* kProgramName = "cartinfo";

// "cartinfo: <message>\n" to standard error; always returns false.
bool complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output; false after "cartinfo: standard output: <reason>"
// (a full disk or a closed pipe), so a report cut short never passes.
bool FlushStandardOutput();
// The image names what lies outside it: "cartinfo: ROM image '<path>' is
// damaged: <what> out of range"; always returns false.
bool damaged(const std::string& path, const std::string& what);

// A name or path as a terminal may safely show it: control characters,
// backslashes and bytes that are not printable ASCII become \xNN.
std::string Printable(const std::string& text);
