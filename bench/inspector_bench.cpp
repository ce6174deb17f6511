// Benchmark of cartinfo du and diff on an image of 60,000 small files, built
// by the real cartpak.  diff runs against the image itself, against a copy
// whose one file `cartpak -m` replaced, and against a rebuild with one more
// file placed before all others (so every file has moved).  In the same run,
// `cmp` of the same pairs is the baseline: one plain pass over both images.
// Every command runs several times, interleaved, and the minimum counts.
//
// Target: du and every diff under 0.5 s.
//
//   make bench && build/bench/inspector_bench [files] [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {
using bench::Best;
using bench::Measure;

std::vector<std::string> Shell(const std::string& command) { return {"sh", "-c", command}; }

struct Case {
  const char* name;
  std::string command;
  std::string baseline;  // "" for none
};
}  // namespace

int main(int argc, char** argv) {
  std::uint32_t files = argc > 1 ? std::uint32_t(std::strtoul(argv[1], nullptr, 10)) : 60000;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / ("cartinfo-bench-" + std::to_string(getpid()))).string();
  fixture::Title title = bench::LargeTitle(std::uint64_t(files) * 64, files);
  const std::vector<std::string> build = {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile};
  if (!bench::WriteLargeTitle(title, dir) || Measure(dir, build).status != 0) {
    std::fprintf(stderr, "cannot build the %u-file title in %s\n", files, dir.c_str());
    return 1;
  }
  std::filesystem::rename(dir + "/title.srl", dir + "/old.srl");
  std::filesystem::copy_file(dir + "/old.srl", dir + "/modified.srl");
  const std::string replaced = title.files[files / 2].path;
  if (std::system(("cd " + dir + " && head -c 64 /dev/zero > new.bin && " CARTPAK_BINARY " -m modified.srl /" +
                   replaced + " new.bin").c_str()) != 0) {
    std::fprintf(stderr, "cartpak -m failed\n");
    return 1;
  }
  title.files.insert(title.files.begin(), {"data/a/first.bin", 64});
  if (!bench::WriteLargeTitle(title, dir + "/more") || Measure(dir + "/more", build).status != 0) {
    std::fprintf(stderr, "cannot build the title with one more file\n");
    return 1;
  }
  std::filesystem::rename(dir + "/more/title.srl", dir + "/more.srl");
  std::filesystem::copy_file(dir + "/old.srl", dir + "/old.srl.copy");

  const std::string cartinfo = CARTINFO_BINARY;
  const Case cases[] = {
      {"du", cartinfo + " du old.srl > /dev/null", ""},
      {"du --json -d 9", cartinfo + " du --json -d 9 old.srl > /dev/null", ""},
      {"diff, itself", cartinfo + " diff old.srl old.srl.copy > /dev/null", "cmp old.srl old.srl.copy"},
      {"diff, -m", cartinfo + " diff old.srl modified.srl > /dev/null", "cmp -l old.srl modified.srl > /dev/null"},
      {"diff, one more", cartinfo + " diff --json old.srl more.srl > /dev/null", "cmp -l old.srl more.srl > /dev/null"},
  };
  std::vector<Best> times(std::size(cases)), baselines(std::size(cases));
  for (int round = 0; round < rounds; ++round)
    for (std::size_t c = 0; c < std::size(cases); ++c) {
      times[c].Add(Measure(dir, Shell(cases[c].command)));
      if (!cases[c].baseline.empty()) baselines[c].Add(Measure(dir, Shell(cases[c].baseline + "; true")));
    }
  std::printf("image of %u files, %ju bytes; minimum of %d interleaved runs; target < 0.50 s each\n", files,
              std::uintmax_t(std::filesystem::file_size(dir + "/old.srl")), rounds);
  for (std::size_t c = 0; c < std::size(cases); ++c) {
    std::printf("%-16s: %7.3f s (status %d)", cases[c].name, times[c].seconds, times[c].status);
    if (!cases[c].baseline.empty())
      std::printf("   cmp: %7.3f s, ratio %.2f", baselines[c].seconds, times[c].seconds / baselines[c].seconds);
    std::printf("\n");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
