// Benchmark of the bound on define expansion: one spec line of 3,000
// references to a define of 1 MB (an 18 KB line that would expand to 3 GB)
// must fail at once with the scanner's message, in little memory.  The
// baseline, measured in the same run, is the same spec with a single
// reference, which expands within the scanner's line limit.  Prints the time,
// the peak resident memory of both and the ratio of the peaks.
//
// Target: the bomb's peak far under 256 MiB, about the baseline's.
//
//   make bench && build/bench/expansion_bomb_bench [references] [value bytes]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {
bool WriteSpec(const std::string& dir, const std::string& name, int references) {
  std::string line;
  for (int i = 0; i < references; ++i) line += "$(BIG)";
  return bool(std::ofstream(dir + "/" + name) << "Property {\n TitleName " << line << "\n}\n");
}

std::vector<std::string> ListPhase(const std::string& spec) {
  return {CARTPAK_BINARY, "-Mbig.values", "-l", spec, "out.zlf"};
}
}  // namespace

int main(int argc, char** argv) {
  int references = argc > 1 ? std::atoi(argv[1]) : 3000;
  std::size_t valueBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000000;
  std::string dir = (std::filesystem::temp_directory_path() / "cartpak-bomb-bench").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (!(std::ofstream(dir + "/big.values") << "BIG=" << std::string(valueBytes, 'x') << "\n") ||
      !WriteSpec(dir, "bomb.rsf", references) || !WriteSpec(dir, "one.rsf", 1)) {
    std::fprintf(stderr, "cannot write the spec files into %s\n", dir.c_str());
    return 1;
  }
  const bench::Run bomb = bench::Measure(dir, ListPhase("bomb.rsf"));
  const bench::Run one = bench::Measure(dir, ListPhase("one.rsf"));
  std::printf("%d references to a define of %zu bytes on one line\n", references, valueBytes);
  std::printf("bomb             : %7.3f s  peak %7ld KiB  status %d (2: the scanner's message)\n", bomb.seconds,
              bomb.peakKiB, bomb.status);
  std::printf("one reference    : %7.3f s  peak %7ld KiB  status %d\n", one.seconds, one.peakKiB, one.status);
  std::printf("ratio of peaks   : %7.2f (target: far under 256 MiB, about 1)\n",
              double(bomb.peakKiB) / double(one.peakKiB));
  std::filesystem::remove_all(dir);
  return bomb.status == 2 ? 0 : 1;
}
