// List phase benchmark: a title of 60,000 files in 1,000 directories.
//
// Writes the title into a temporary directory, then times `cartpak -l` on it,
// and, for a breakdown, the parse, file tree, layout and list file steps run
// in this process.  Run by hand (`make bench`, then build/bin/list_phase_bench)
// and compare the figures between changes.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/list_file_writer.h"
#include "romfs/file_tree.h"
#include "romfs/layout.h"
#include "spec/parse_driver.h"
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

double TimeSteps(const char* label, bool (*steps)()) {
  auto start = std::chrono::steady_clock::now();
  if (!steps()) {
    std::fprintf(stderr, "%s failed\n", label);
    std::exit(1);
  }
  double seconds = Seconds(start);
  std::printf("  %-28s %6.3f s\n", label, seconds);
  return seconds;
}

bool TreeSteps() {
  return BuildFileTree(gBaseModel, gLtdModel) && WriteNameTable(gBaseModel) &&
         WriteOverlayTables(gBaseModel, gLtdModel);
}

// The program as a whole, in a child process.
double TimeProgram(const std::string& dir) {
  const std::string command = "cd '" + dir + "' && '" CARTPAK_BINARY "' -l " +
                              fixture::TitlePaths::kSpecFile + " title.zlf";
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  double seconds = Seconds(start);
  if (status != 0) {
    std::fprintf(stderr, "cartpak -l failed (status %d)\n", status);
    return -1;
  }
  return seconds;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/cartpak-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  std::printf("Title of %d files in %d directories in %s\n", kDirectories * kFilesPerDirectory,
              kDirectories, dir.c_str());
  if (!fixture::WriteTitle(BigTitle(), dir)) return 1;

  const double program = TimeProgram(dir);
  if (program >= 0) std::printf("cartpak -l                     %6.3f s\n", program);

  // The steps of this subsystem in-process; the header file the header step
  // writes is stood in for by a plain file when the program did not run.
  std::filesystem::current_path(dir);
  if (!std::filesystem::exists("bin/arm9_header.sbin"))
    std::filesystem::copy_file("bin/arm9.sbin", "bin/arm9_header.sbin");
  std::printf("steps in-process:\n");
  double total = TimeSteps("parse", [] { return ParseSpecFile(fixture::TitlePaths::kSpecFile); });
  total += TimeSteps("file tree and tables", TreeSteps);
  total += TimeSteps("layout", [] { return LayoutRom(gBaseModel, gLtdModel, gModuleParams.moduleParamOffset); });
  total += TimeSteps("list file", [] { return WriteListFile("steps.zlf"); });
  std::printf("  %-28s %6.3f s\n", "total", total);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return program >= 0 ? 0 : 1;
}
