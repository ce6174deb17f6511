// List phase benchmark: a title of 60,000 files in 1,000 directories.
//
// Writes the title into a temporary directory, then times `cartpak -l` on it
// against a walk that lists every path with its size and time, sorted as the
// list is (`find -printf '%p %s %T@\n' | LC_ALL=C sort`), both run several
// times, interleaved; the machine may be shared, so the ratio of each round
// is kept and their minimum and median are printed with the load, beside the
// peak memory of both (targets: at most 1.1x the time, at most 2x the
// memory).  Then a tree of 200,000 files, past the file id limit, must be
// refused in less time than the 60,000-file list takes (the walk stops at
// the first file past the limit).  Last, for a breakdown, the parse, file
// tree, layout and list file steps run in this process.  Run by hand
// (`make bench`, then build/bin/list_phase_bench [rounds]).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/diagnostics.h"
#include "base/phase_outputs.h"
#include "bench_runs.h"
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

bool TreeSteps(Diagnostics& diag, SpecModels& models, std::optional<FileTreeRecord>& tree, PhaseOutputs& outputs) {
  tree = BuildFileTree(diag, models.base, models.ltd);
  return tree && WriteNameTable(diag, models.base, *tree, outputs) && WriteOverlayTables(models.base, models.ltd, outputs);
}

const std::vector<std::string> kProgram = {CARTPAK_BINARY, "-l", fixture::TitlePaths::kSpecFile, "title.zlf"};
const std::vector<std::string> kWalk = {"sh", "-c", "find . -printf '%p %s %T@\\n' | LC_ALL=C sort > walk.txt"};
constexpr int kManyDirectories = 2000;
constexpr int kFilesPerManyDirectory = 100;

// Interleaved runs of the program and the walk, one ratio per round.
bool TimeAgainstWalk(const std::string& dir, int rounds, double& programMedian) {
  bench::Best program, walk;
  bench::Ratios ratios;
  std::vector<double> programTimes;
  for (int round = 0; round < rounds; ++round) {
    const bench::Run p = bench::Measure(dir, kProgram), w = bench::Measure(dir, kWalk);
    if (p.status != 0 || w.status != 0) return false;
    program.Add(p);
    walk.Add(w);
    ratios.Add(p.seconds, w.seconds);
    programTimes.push_back(p.seconds);
  }
  std::sort(programTimes.begin(), programTimes.end());
  programMedian = programTimes[programTimes.size() / 2];
  std::printf("cartpak -l                     %6.3f s  peak %6ld KiB (fastest of %d interleaved runs)\n",
              program.seconds, program.peakKiB, rounds);
  std::printf("find -printf | LC_ALL=C sort   %6.3f s  peak %6ld KiB\n", walk.seconds, walk.peakKiB);
  std::printf("time ratio                     min %.2f median %.2f (target <= 1.10)\n", ratios.Min(), ratios.Median());
  std::printf("memory ratio                   %6.2f   (target <= 2.00)\n", double(program.peakKiB) / double(walk.peakKiB));
  return true;
}

// The 60,000-file title's spec over a tree of 200,000 files: refused at the
// file id limit, in less time than the whole list of 60,000 takes.
void TimeRefusal(const std::string& dir, int rounds, double listMedian) {
  fixture::Title title = BigTitle();
  title.files.clear();
  for (int d = 0; d < kManyDirectories; ++d)
    for (int f = 0; f < kFilesPerManyDirectory; ++f)
      title.files.push_back({"many" + std::to_string(d) + "/f" + std::to_string(f), 1});
  if (!fixture::WriteTitle(title, dir)) return;
  std::vector<double> times;
  int status = 0;
  for (int round = 0; round < rounds; ++round) {
    const bench::Run run = bench::Measure(dir, {"sh", "-c", std::string(CARTPAK_BINARY) + " -l title.rsf t.zlf 2>/dev/null"});
    status = run.status;
    times.push_back(run.seconds);
  }
  std::sort(times.begin(), times.end());
  std::printf("200,000 files refused          %6.3f s median (status %d), against %.3f s for the 60,000-file list\n",
              times[times.size() / 2], status, listMedian);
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

  std::printf("%s\n", bench::LoadAverage().c_str());
  double listMedian = 0;
  const bool ran = TimeAgainstWalk(dir, rounds, listMedian);
  TimeRefusal(dir + "-many", rounds, listMedian);
  std::filesystem::remove_all(dir + "-many");

  // The steps of this subsystem in-process; the header file the header step
  // writes is stood in for by a plain file when the program did not run.
  std::filesystem::current_path(dir);
  if (!std::filesystem::exists("bin/arm9_header.sbin"))
    std::filesystem::copy_file("bin/arm9.sbin", "bin/arm9_header.sbin");
  std::printf("steps in-process:\n");
  StderrDiagnostics diag;
  std::optional<SpecModels> parsed;
  double total = TimeSteps("parse", [&] {
    parsed = ParseSpecFile(diag, SpecOptions{}, fixture::TitlePaths::kSpecFile);
    return parsed.has_value();
  });
  SpecModels& models = *parsed;
  std::optional<FileTreeRecord> tree;
  PhaseOutputs outputs(diag);  // what the steps write, removed when the bench ends
  total += TimeSteps("file tree and tables", [&] { return TreeSteps(diag, models, tree, outputs); });
  const ModuleParamOffsets noModuleParams = {};
  std::optional<LayoutRecord> layout;
  total += TimeSteps("layout", [&] {
    layout = LayoutRom(diag, models.base, models.ltd, {noModuleParams, tree->fileCount, 0, &outputs});
    return layout.has_value();
  });
  total += TimeSteps("list file", [&] {
    return WriteListFile(diag, models.base, models.ltd, tree->fileCount, layout->digestRegion, "steps.zlf", outputs);
  });
  std::printf("  %-28s %6.3f s\n", "total", total);
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return ran ? 0 : 1;
}
