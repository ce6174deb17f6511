// The notes of where the spec file named each host file, filled while the
// spec file is read and consulted when a message is printed.
//
// A File statement notes every file it matches, tens of thousands in a large
// title, and almost none of them is ever asked about.  So the notes are kept
// by directory: a note appends the name to its directory's list (the walk
// notes a directory's files one after the other, so the directory is found
// once for all of them), and a directory's names are indexed only when one of
// them is looked up, from the last name indexed on.  The first note of a path
// wins, inside the directory's list as in the index.
#include "file_origins.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "diagnostics.h"
#include "messages.h"

namespace {
constexpr const char* kFromLine = "  (from %s line %d)\n";
constexpr const char* kValuesTaken = "  (%s takes: %s)\n";

// The names noted in one directory, one after the other, each ending where
// `ends_` says, and their lines as runs: a File statement notes a whole
// directory on one line, so a title of many files keeps about its names.
class DirectoryNotes {
 public:
  void Add(std::string_view name, int line) {
    names_.append(name);
    if (lines_.empty() || lines_.back().line != line) lines_.push_back(LineRun{ends_.size(), line});
    ends_.push_back(static_cast<std::uint32_t>(names_.size()));
  }

  // The line noted first for the name; nullptr when it has none.
  const int* Find(std::string_view name) {
    for (; indexed_ < ends_.size(); ++indexed_) {
      while (run_ + 1 < lines_.size() && lines_[run_ + 1].first <= indexed_) ++run_;
      const std::size_t begin = indexed_ == 0 ? 0 : ends_[indexed_ - 1];
      index_.emplace(names_.substr(begin, ends_[indexed_] - begin), lines_[run_].line);
    }
    const auto found = index_.find(std::string(name));
    return found != index_.end() ? &found->second : nullptr;
  }

 private:
  struct LineRun {
    std::size_t first;  // the first note on the line
    int line;
  };

  std::string names_;                // every name noted, one after the other
  std::vector<std::uint32_t> ends_;  // where each name ends in names_
  std::vector<LineRun> lines_;
  std::unordered_map<std::string, int> index_;  // the first `indexed_` notes
  std::size_t indexed_ = 0;
  std::size_t run_ = 0;  // the run of note `indexed_`
};

}  // namespace

class FileOrigins::Notes {
 public:
  explicit Notes(std::string specFile = {}) : specFile_(std::move(specFile)) {}

  const std::string& SpecFile() const { return specFile_; }

  void Add(std::string_view path, int line) {
    const auto [dir, name] = Split(path);
    if (!last_ || dir != last_->first) last_ = &*directories_.try_emplace(std::string(dir)).first;
    last_->second.Add(name, line);
  }

  const int* Find(std::string_view path) {
    const auto [dir, name] = Split(path);
    const auto found = directories_.find(std::string(dir));
    return found != directories_.end() ? found->second.Find(name) : nullptr;
  }

 private:
  using Directories = std::unordered_map<std::string, DirectoryNotes>;

  // The directory part with its last "/" (empty for a bare name, so that
  // "a" and "/a" stay apart) and the name after it.
  static std::pair<std::string_view, std::string_view> Split(std::string_view path) {
    const std::size_t nameAt = path.rfind('/') + 1;  // 0 without a "/"
    return {path.substr(0, nameAt), path.substr(nameAt)};
  }

  std::string specFile_;
  Directories directories_;
  Directories::value_type* last_ = nullptr;  // the directory of the last note
};

FileOrigins::FileOrigins() : notes_(std::make_unique<Notes>()) {}
FileOrigins::~FileOrigins() = default;

void FileOrigins::Begin(const std::string& specFile) {
  const std::lock_guard<std::mutex> hold(mutex_);
  notes_ = std::make_unique<Notes>(specFile);
}

void FileOrigins::Note(std::string_view path, int line) {
  const std::lock_guard<std::mutex> hold(mutex_);
  notes_->Add(path, line);
}

int FileOrigins::Line(std::string_view path) {
  const std::lock_guard<std::mutex> hold(mutex_);
  const int* line = notes_->Find(path);
  return line ? *line : 0;
}

void FileOrigins::NoteDerived(std::string_view derived, std::string_view from) {
  if (const int line = Line(from)) Note(derived, line);
}

std::string FileOrigins::SpecFile() {
  const std::lock_guard<std::mutex> hold(mutex_);
  return notes_->SpecFile();
}

void ShowValuesTaken(Diagnostics& diag, const char* statement, const std::string& values) {
  message(diag, kValuesTaken, statement, values.c_str());
}

void ShowSpecLine(Diagnostics& diag, int line) { message(diag, kFromLine, diag.Origins().SpecFile().c_str(), line); }

void ShowFileOrigin(Diagnostics& diag, std::string_view path) {
  if (const int line = diag.Origins().Line(path)) message(diag, kFromLine, diag.Origins().SpecFile().c_str(), line);
}
