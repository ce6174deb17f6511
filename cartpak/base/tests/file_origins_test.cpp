// The notes of where the spec file named a host file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/file_origins.h"

namespace {

TEST(FileOrigins, FirstNoteOfAPathWinsAndMessagesNameIt) {
  CapturedDiagnostics diag;
  FileOrigins& origins = diag.Origins();
  origins.Begin("title.rsf");
  origins.Note("files/a.bin", 12);
  origins.Note("files/b.bin", 12);
  origins.Note("files/a.bin", 30);  // noted again later: the first line stays
  origins.Note("other/a.bin", 14);  // the same name in another directory
  origins.Note("a.bin", 15);
  origins.NoteDerived("bin/main.sbin", "files/b.bin");
  origins.NoteDerived("bin/none.sbin", "nowhere.bin");  // nothing to derive from
  struct Case {
    const char* path;
    int line;
  };
  const Case cases[] = {
      {"files/a.bin", 12}, {"files/b.bin", 12},   {"other/a.bin", 14}, {"a.bin", 15},   {"bin/main.sbin", 12},
      {"bin/none.sbin", 0}, {"files/c.bin", 0},   {"files", 0},        {"/a.bin", 0},   {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(origins.Line(c.path), c.line) << c.path;
  ShowFileOrigin(diag, "other/a.bin");
  ShowFileOrigin(diag, "files/c.bin");
  EXPECT_EQ(diag.Text(), "  (from title.rsf line 14)\n");
  // A new spec file starts without notes.
  origins.Begin("next.rsf");
  EXPECT_EQ(origins.Line("files/a.bin"), 0);
}

// Notes and lookups in any order answer as one table from path to the line
// of its first note.
TEST(FileOrigins, AgreeWithATableOfFirstNotes) {
  FileOrigins origins;
  origins.Begin("t.rsf");
  const std::vector<std::string> dirs = {"", "/", "d/", "d/e/", "D/", "//", "/d/", "d//"};
  const std::vector<std::string> names = {"", "a", "b.bin", "A", "d", "e"};
  std::unordered_map<std::string, int> literal;
  std::mt19937 random(17);
  for (int step = 0; step < 20000; ++step) {
    const std::string& dir = dirs[random() % dirs.size()];
    const std::string path = dir + names[random() % names.size()];
    if (random() % 3 == 0) {
      const int line = static_cast<int>(random() % 1000) + 1;
      origins.Note(path, line);
      literal.emplace(path, line);
    } else {
      const auto found = literal.find(path);
      ASSERT_EQ(origins.Line(path), found != literal.end() ? found->second : 0) << path << " at step " << step;
    }
  }
}

}  // namespace
