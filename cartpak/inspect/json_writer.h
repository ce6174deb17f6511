// A small streaming JSON writer for the --json output of every subcommand:
// values go straight to the stream, so a listing of 60,000 files never
// builds its document in memory.
//
//   JsonWriter json(stdout);
//   json.BeginObject();
//   json.Key("ok"), json.Bool(true);
//   json.EndObject();   // {"ok":true}
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

class JsonWriter {
 public:
  explicit JsonWriter(std::FILE* out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(std::uint64_t n);
  void Bool(bool b);
  // A number with that many decimals (a percentage).
  void Fixed(double value, int decimals);
  void Null();
  // Ends the document with a newline.
  void Finish();

 private:
  void Separate();
  void Open(char bracket);
  void Close(char bracket);
  void Quoted(std::string_view text);

  std::FILE* out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};
