// List phase benchmark: a title of 60,000 files in 1,000 directories.
//
// Writes the title into a temporary directory, then times `cartpak -l` on it
// against a plain directory walk that prints each file's size and time
// (`find -printf '%s %T@\n'`, target: at most 2.5x), both run several times,
// interleaved, taking the minimum (the machine may be shared); then, for a
// breakdown, the parse, file tree, layout and list file steps run in this
// process.  Run by hand (`make bench`, then build/bin/list_phase_bench [rounds]).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "header/module_params.h"
#include "listphase/list_file_writer.h"
#include "romfs/file_tree.h"
#include "romfs/layout.h"
#include "romfs/name_table.h"
#include "romfs/overlay_tables.h"
#include "romspec/parse_driver.h"
#include "title_builder.h"

namespace {

constexpr int kDirectories = 1000;
constexpr int kFilesPerDirectory = 60;

fixture::Title BigTitle() {
  fixture::Title title = fixture::GameCardTitle();
  // Without limited overlays the list phase leaves the overlay tables as
  // long as they were, so the steps can run a second time on the same title.
  title.arm9Ltd.overlays.clear();
  title.arm9Ltd.overlayTable = false;
  title.files.clear();
  for (int d = 0; d < kDirectories; ++d) {
    char dir[32];
    std::snprintf(dir, sizeof dir, "dir%03d/", d);
    for (int f = 0; f < kFilesPerDirectory; ++f)
      title.files.push_back({dir + std::string("file") + std::to_string(f) + ".bin", 32});
  }
  return title;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeSteps(const char* label, const std::function<bool()>& steps) {
  auto start = std::chrono::steady_clock::now();
  if (!steps()) {
    std::fprintf(stderr, "%s failed\n", label);
    std::exit(1);
  }
  double seconds = Seconds(start);
  std::printf("  %-28s %6.3f s\n", label, seconds);
  return seconds;
}

bool TreeSteps(FileTreeRecord& tree) {
  return BuildFileTree(gBaseModel, gLtdModel, tree) && WriteNameTable(gBaseModel, tree) &&
         WriteOverlayTables(gBaseModel, gLtdModel);
}

// A shell command in the title's directory; -1 when it fails.
double TimeCommand(const std::string& dir, const std::string& what) {
  const std::string command = "cd '" + dir + "' && " + what;
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = Seconds(start);
  if (status != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", what.c_str(), status);
    return -1;
  }
  return seconds;
}

const std::string kProgram = "'" CARTPAK_BINARY "' -l " + std::string(fixture::TitlePaths::kSpecFile) + " title.zlf";
const std::string kWalk = "find . -printf '%s %T@\\n' > walk.txt";

// Minimum of interleaved runs of the program and the walk.
bool TimeAgainstWalk(const std::string& dir, int rounds) {
  double program = 1e30, walk = 1e30;
  for (int round = 0; round < rounds; ++round) {
    double p = TimeCommand(dir, kProgram), w = TimeCommand(dir, kWalk);
    if (p < 0 || w < 0) return false;
    program = std::min(program, p);
    walk = std::min(walk, w);
  }
  std::printf("cartpak -l                     %6.3f s  (minimum of %d interleaved runs)\n", program, rounds);
  std::printf("find -printf '%%s %%T@\\n'         %6.3f s\n", walk);
  std::printf("ratio                          %6.2f   (target <= 2.50)\n", program / walk);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  char pattern[] = "/tmp/cartpak-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::printf("Title of %d files in %d directories in %s\n", kDirectories * kFilesPerDirectory,
              kDirectories, dir.c_str());
  if (!fixture::WriteTitle(BigTitle(), dir)) return 1;

  const bool ran = TimeAgainstWalk(dir, rounds);

  // The steps of this subsystem in-process; the header file the header step
  // writes is stood in for by a plain file when the program did not run.
  std::filesystem::current_path(dir);
  if (!std::filesystem::exists("bin/arm9_header.sbin"))
    std::filesystem::copy_file("bin/arm9.sbin", "bin/arm9_header.sbin");
  std::printf("steps in-process:\n");
  double total = TimeSteps("parse", [] { return ParseSpecFile(fixture::TitlePaths::kSpecFile); });
  FileTreeRecord tree;
  total += TimeSteps("file tree and tables", [&] { return TreeSteps(tree); });
  const ModuleParamOffsets noModuleParams = {};
  LayoutRecord layout;
  total += TimeSteps("layout", [&] { return LayoutRom(gBaseModel, gLtdModel, {noModuleParams, tree.fileCount}, layout); });
  total += TimeSteps("list file", [&] {
    return WriteListFile(gBaseModel, gLtdModel, tree.fileCount, layout.digestRegion, "steps.zlf");
  });
  std::printf("  %-28s %6.3f s\n", "total", total);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return ran ? 0 : 1;
}
