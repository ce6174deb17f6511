// The JSON writer.  Names come out of images and may hold any byte: control
// characters and bytes above 0x7F are written as \u00XX escapes (each byte
// read as one Latin-1 character), so the document is always valid UTF-8 and
// a reader gets every byte of the name back.
#include "inspect/json_writer.h"

#include <cinttypes>

void JsonWriter::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) std::fputc(',', out_);
    first_.back() = false;
  }
}

void JsonWriter::Open(char bracket) {
  Separate();
  std::fputc(bracket, out_);
  first_.push_back(true);
}

void JsonWriter::Close(char bracket) {
  first_.pop_back();
  std::fputc(bracket, out_);
}

void JsonWriter::Quoted(std::string_view text) {
  std::fputc('"', out_);
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      std::fputc('\\', out_);
      std::fputc(c, out_);
    } else if (c < 0x20 || c > 0x7E) {
      std::fprintf(out_, "\\u%04x", unsigned(c));
    } else {
      std::fputc(c, out_);
    }
  }
  std::fputc('"', out_);
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  Quoted(key);
  std::fputc(':', out_);
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  Separate();
  Quoted(text);
}

void JsonWriter::Number(std::uint64_t n) {
  Separate();
  std::fprintf(out_, "%" PRIu64, n);
}

void JsonWriter::Bool(bool b) {
  Separate();
  std::fputs(b ? "true" : "false", out_);
}

void JsonWriter::Fixed(double value, int decimals) {
  Separate();
  std::fprintf(out_, "%.*f", decimals, value);
}

void JsonWriter::Null() {
  Separate();
  std::fputs("null", out_);
}

void JsonWriter::Finish() { std::fputc('\n', out_); }
