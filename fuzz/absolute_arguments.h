// The spec-parser and list-file entries change the current directory, after
// which libFuzzer's relative paths would name other places: a relative corpus
// folder would read as empty ("no interesting inputs"), new inputs and crash
// reports would land in the scratch directory.  Their LLVMFuzzerInitialize
// calls this first, so every path argument is made absolute against the
// directory the fuzzer was started in, and crash reports are written there.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzz {

inline std::string Absolute(const std::string& path) { return std::filesystem::absolute(path).string(); }

// Operands (corpus folders, inputs) and the flags whose value is a path.
inline void MakePathArgumentsAbsolute(int* argc, char*** argv) {
  static const char* const kPathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  bool artifactPrefix = false;
  words.assign(*argv, *argv + *argc);
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string& word = words[i];
    if (!word.empty() && word[0] != '-') {
      word = Absolute(word);
      continue;
    }
    for (const char* flag : kPathFlags) {
      const std::size_t length = std::strlen(flag);
      if (word.compare(0, length, flag) != 0) continue;
      word = flag + Absolute(word.substr(length));
      artifactPrefix = artifactPrefix || std::strcmp(flag, "-artifact_prefix=") == 0;
    }
  }
  if (!artifactPrefix) words.push_back("-artifact_prefix=" + Absolute(".") + "/");
  pointers.clear();
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(words.size());
  *argv = pointers.data();
}

}  // namespace fuzz
