// Growable NUL-terminated text: 1024 bytes at first, doubled when the text
// length reaches capacity-1.
#pragma once

#include <cstddef>
#include <string>

class TextBuffer {
 public:
  void Append(char c);
  void Append(const char* text, std::size_t length);
  const char* c_str() const;
  std::size_t size() const;
  std::string Take();
 private:
  std::string text_;
};
