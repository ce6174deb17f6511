// The folders of cartpak are layers (CARTPAK_LAYERS in cartpak/CMakeLists.txt,
// bottom to top; folders joined by "|" stand side by side on one level): a
// file includes only headers of its own folder and of the folders below it.  This test reads every #include of the source tree and
// names each one that points upward, sideways, or into a folder the order does
// not know.  The shared test support (cartpak/tests) may include any layer, and
// any test may include it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTestSupport = "tests";

// Level of each layer folder, from the levels bottom to top, separated by
// spaces, each one or more folders joined by "|".
std::map<std::string, int> LayerLevels(const std::string& layers) {
  std::map<std::string, int> levels;
  std::stringstream list(layers);
  std::string level;
  for (int number = 0; list >> level; number++) {
    std::stringstream peers(level);
    for (std::string folder; std::getline(peers, folder, '|');) levels[folder] = number;
  }
  return levels;
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".l" || ext == ".y";
}

// Every violation below `root`, one line each: "FILE:LINE: message".
std::vector<std::string> LayerViolations(const fs::path& root, const std::map<std::string, int>& levels) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<std::string> found;
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file() && IsSource(entry.path())) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    const fs::path relative = fs::relative(file, root);
    const std::string folder = relative.begin()->string();
    if (!relative.has_parent_path() || folder == kTestSupport) continue;
    const bool inTests = relative.string().find("/tests/") != std::string::npos;
    const auto own = levels.find(folder);
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); number++) {
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string target = match[1];
      const std::string where = "cartpak/" + relative.string() + ":" + std::to_string(number) + ": ";
      if (own == levels.end()) {
        found.push_back(where + "folder '" + folder + "' is not in the layer order");
        break;
      }
      const std::size_t slash = target.find('/');
      if (slash == std::string::npos) continue;  // the file's own folder, or a generated header
      const std::string into = target.substr(0, slash);
      if (into == kTestSupport) {
        if (!inTests) found.push_back(where + "'" + target + "' is test support, outside a test");
        continue;
      }
      const auto other = levels.find(into);
      if (other == levels.end()) {
        found.push_back(where + "'" + target + "' is in no layer");
      } else if (other->second > own->second) {
        found.push_back(where + "'" + target + "' points upward from " + folder + " to " + into);
      } else if (other->second == own->second && into != folder) {
        found.push_back(where + "'" + target + "' points sideways from " + folder + " to " + into);
      }
    }
  }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(Layering, EveryIncludeOfTheTreePointsDownward) {
  const auto levels = LayerLevels(CARTPAK_LAYERS);
  ASSERT_GT(levels.size(), 1u);
  EXPECT_EQ(Joined(LayerViolations(CARTPAK_SOURCE_DIR, levels)), "");
}

// The check itself, on a small tree with one include of each kind.
TEST(Layering, NamesEachIncludeThatBreaksTheOrder) {
  TempDir dir;
  dir.Write("low/a.h", "#include <vector>\n#include \"low/b.h\"\n#include \"b.h\"\n");
  dir.Write("low/b.cpp", "// fine\n#include \"mid/c.h\"\n");
  dir.Write("mid/c.cpp", "#include \"low/a.h\"\n  #  include \"top/d.h\"\n#include \"twin/e.h\"\n");
  dir.Write("mid/tests/c_test.cpp", "#include \"tests/temp_dir.h\"\n#include \"nowhere/f.h\"\n");
  dir.Write("mid/d.cpp", "#include \"tests/temp_dir.h\"\n");
  dir.Write("stray/g.cpp", "#include \"low/a.h\"\n");
  dir.Write("tests/support.h", "#include \"top/d.h\"\n");
  EXPECT_EQ(Joined(LayerViolations(dir.path(), LayerLevels("low mid|twin top"))),
            "cartpak/low/b.cpp:2: 'mid/c.h' points upward from low to mid\n"
            "cartpak/mid/c.cpp:2: 'top/d.h' points upward from mid to top\n"
            "cartpak/mid/c.cpp:3: 'twin/e.h' points sideways from mid to twin\n"
            "cartpak/mid/d.cpp:1: 'tests/temp_dir.h' is test support, outside a test\n"
            "cartpak/mid/tests/c_test.cpp:2: 'nowhere/f.h' is in no layer\n"
            "cartpak/stray/g.cpp:1: folder 'stray' is not in the layer order\n");
}

}  // namespace
