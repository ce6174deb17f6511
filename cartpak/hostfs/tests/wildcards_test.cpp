// Wildcard matching, sorted directory listings and the File statement's walk.
#include <gtest/gtest.h>

#include "base/diagnostics.h"

#include <filesystem>
#include <string>
#include <vector>

#include "hostfs/wildcards.h"
#include "tests/temp_dir.h"

namespace {

// Tests the matcher on plain strings first, then the listing and the walk on real files. The
// fixture fills a temporary directory and makes it current, so roots and patterns can be relative.
// Its Walk runs ForeachFile with a fixed reject list and turns paths, wrong sizes and failure into
// one list of strings to compare.
TEST(WildCardCmp, Matches) {
  CapturedDiagnostics diag;
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // "*ab" against "aab": the star takes nothing, "a" matches, "b" meets the second "a", so the
  // star takes one character and "ab" matches the rest.
  const Case cases[] = {
      {"*.bin", "a.bin", true},
      {"*.bin", ".bin", true},
      {"*.bin", "a.BIN", false},   // letter case counts
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"?", "", false},
      {"", "", true},
      {"", "a", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*ab", "aab", true},        // the star has to give back a character
      {".?*", ".git", true},
      {".?*", ".", false},
      {"[ab]", "a", false},        // no character classes
      {"CVS", "CVS", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildCardCmp(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

// A title tree below a temporary directory, made current for the test.
class FileWalk : public ::testing::Test {
 protected:
  FileWalk() : inside_(dir_.path()) {
    for (const char* file : {"data/b.bin", "data/a.bin", "data/B.bin", "data/c.txt", "data/.hidden",
                             "tree/z", "tree/a/2", "tree/a/1", "tree/CVS/entries", "tree/.dotdir/x",
                             "tree/vssver.scc", "tree/.x", "root/r.bin"}) {
      dir_.Write(file, "x");
    }
    // "back" sorts before "z.bin", so the loop is met before a file reaches the callback. The
    // link's target "." is its own directory, loopy.
    dir_.Write("loopy/z.bin", "x");
    std::filesystem::create_directory_symlink(".", dir_.Path("loopy/back"));
    // Entries are stat'ed relative to their open directory: through a link
    // to a directory, and with a link that leads nowhere.
    std::filesystem::create_directory_symlink("tree/a", dir_.Path("linked"));
    // Again the bad entry sorts first; "gone" is looked up within dangling, where no such file
    // exists.
    dir_.Write("dangling/z.bin", "x");
    std::filesystem::create_symlink("gone", dir_.Path("dangling/b.bin"));
  }

  // The relative paths ForeachFile hands on, or "FAILED" at the end on
  // failure; every file holds one byte, which its facts must say.
  static std::vector<std::string> Walk(Diagnostics& diag, const char* root, const char* name) {
    std::vector<std::string> paths;
    auto collect = [](const char* path, const HostFileFacts& facts, void* data) {
      static_cast<std::vector<std::string>*>(data)->push_back(facts.size == 1 ? path : std::string(path) + " (wrong size)");
      return true;
    };
    const std::vector<std::string> rejects = {".?*", "CVS", "vssver.scc"};
    std::vector<std::string> listed;
    if (!ForeachFile(diag, root, name, rejects, collect, &paths, listed)) paths.push_back("FAILED");
    return paths;
  }

  // Must stay ahead of `inside_`: members are initialised in the order declared, and `inside_`
  // needs this directory's path.
  TempDir dir_;
  InDirectory inside_;
};

TEST_F(FileWalk, ExpandsPatternsAndDirectories) {
  CapturedDiagnostics diag;
  using Paths = std::vector<std::string>;
  struct Case {
    const char* root;
    const char* name;
    Paths paths;
  };
  // "d*" also takes in dangling, but its broken link is not stat'ed, because "b.bin" does not
  // match "a.*". A rejected name such as "data/.hidden" still counts as a match, since VisitMatch
  // counts before the rejects are tested.
  const Case cases[] = {
      {".", "data/*.bin", {"/data/B.bin", "/data/a.bin", "/data/b.bin"}},
      {".", "data/?.txt", {"/data/c.txt"}},
      {".", "d*/a.*", {"/data/a.bin"}},
      {".", "tree", {"/tree/a/1", "/tree/a/2", "/tree/z"}},  // depth first, rejects at every depth
      {".", "data/.hidden", {}},                              // named but rejected: no error
      {"root", "*.bin", {"/r.bin"}},
      {"./root/", "r.bin", {"/r.bin"}},
      {".", "data/../root/r.bin", {"/root/r.bin"}},
      {".", "linked", {"/linked/1", "/linked/2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Walk(diag, c.root, c.name), c.paths) << c.root << " " << c.name;
}

TEST_F(FileWalk, Failures) {
  CapturedDiagnostics diag;
  using Paths = std::vector<std::string>;
  struct Case {
    const char* root;
    const char* name;
    const char* messages;
  };
  // For root "r*" the base is "./r*" while the match is "./root/r.bin", which does not begin with
  // it, hence the Root message. "nodir" holds no wildcard and is taken unchecked, so its absence
  // shows only when it is opened for listing.
  const Case cases[] = {
      {".", "data/*.zip", "Error: No file or directory matched ./data/*.zip\n"},
      {".", "data/missing.bin", "Error: No file or directory matched ./data/missing.bin\n"},
      {".", "nodir/*.bin", "Error: Can't read directory ./nodir: No such file or directory\n"},
      {".", "tree/z/*.bin", "Error: Can't read directory ./tree/z: Not a directory\n"},
      {"r*", "r.bin", "Error: Wildcard in Root is not supported\n"},
      {".", "loopy", "Error: Directory loop at ./loopy/back\n"},
      {".", "dangling", "Error: Can't get status ./dangling/b.bin: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(diag, c.root, c.name), Paths{"FAILED"}) << c.name;
    EXPECT_EQ(diag.Take(), c.messages) << c.name;
  }
}

TEST_F(FileWalk, AFailingCallbackStopsTheWalk) {
  CapturedDiagnostics diag;
  int calls = 0;
  auto refuse = [](const char*, const HostFileFacts&, void* data) {
    ++*static_cast<int*>(data);
    return false;
  };
  std::vector<std::string> listed;
  // Three files match; the refusal of the first, B.bin, has to come back through the listing and
  // the globbing to end the walk.
  EXPECT_FALSE(ForeachFile(diag, ".", "data/*.bin", {}, refuse, &calls, listed));
  EXPECT_EQ(calls, 1);
}

TEST_F(FileWalk, DirectoryListIsSortedByteWise) {
  CapturedDiagnostics diag;
  std::vector<std::string> seen;
  auto collect = [](const ListedEntry& entry, void* data) {
    // entry.path refers to a string that lives only for this visit, so a copy is kept.
    static_cast<std::vector<std::string>*>(data)->push_back(entry.path);
    return true;
  };
  std::vector<std::string> listed;
  EXPECT_TRUE(DirectoryList(diag, "data", collect, &seen, listed));
  // ".", "B" and "a" are bytes 0x2e, 0x42 and 0x61, which gives this order. Rejects belong to
  // ForeachFile, so ".hidden" is listed here.
  EXPECT_EQ(seen, (std::vector<std::string>{"./data/.hidden", "./data/B.bin", "./data/a.bin", "./data/b.bin",
                                            "./data/c.txt"}));
  EXPECT_EQ(listed, std::vector<std::string>{"data"});
}

}  // namespace
