// The growable text buffer behind the define expansion.  It starts at 1024
// bytes on the first append and doubles whenever the text would reach the
// last byte, so appending a character at a time stays linear.
#include "text_buffer.h"

namespace {
constexpr std::size_t kFirstCapacity = 1024;
}

void TextBuffer::Append(char c) { Append(&c, 1); }

void TextBuffer::Append(const char* text, std::size_t length) {
  std::size_t capacity = text_.capacity() < kFirstCapacity ? kFirstCapacity : text_.capacity();
  while (text_.size() + length >= capacity - 1) capacity *= 2;
  text_.reserve(capacity);
  text_.append(text, length);
}

const char* TextBuffer::c_str() const { return text_.c_str(); }

std::size_t TextBuffer::size() const { return text_.size(); }

std::string TextBuffer::Take() {
  std::string taken;
  taken.swap(text_);
  return taken;
}
