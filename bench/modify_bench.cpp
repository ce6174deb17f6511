// Benchmark of modify mode: one file of the 256 MiB benchmark title (5,000
// files) is replaced with -m, against a baseline measured in the same run of
// what a safe change of the image costs with standard tools: a copy of the
// image (cp) and one keyed digest over the copy (openssl dgst -sha1 -hmac).
// Modify works on a copy of the image that is renamed over it once the file
// is replaced and the digests and signature are renewed.  Every command runs
// several times, interleaved, and the minimum counts.
//
// Target: at most 1.5x the baseline.
//
//   make bench && build/bench/modify_bench [MiB] [files] [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {
constexpr const char* kReplaced = "/data/d0/f0.bin";
constexpr const char* kSource = "source.bin";

const std::vector<std::string> kBuild = {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile};
const std::vector<std::string> kModify = {CARTPAK_BINARY, "-m", "title.srl", kReplaced, kSource};
const std::vector<std::string> kBaseline = {
    "sh", "-c", "cp title.srl copy.srl && openssl dgst -sha1 -hmac benchkey copy.srl > /dev/null"};

bool WriteSource(const std::string& dir, std::uint32_t size) {
  const std::vector<std::uint8_t> bytes = fixture::PatternBytes(size, 0x5A5);
  return bool(std::ofstream(dir + "/" + kSource, std::ios::binary)
                  .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())));
}
}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  std::uint32_t files = argc > 2 ? std::uint32_t(std::strtoul(argv[2], nullptr, 10)) : 5000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / "cartpak-modify-bench").string();
  const fixture::Title title = bench::LargeTitle(mib << 20, files);
  if (!bench::WriteLargeTitle(title, dir) || !WriteSource(dir, title.files[0].size) ||
      bench::Measure(dir, kBuild).status != 0) {
    std::fprintf(stderr, "cannot build the title in %s\n", dir.c_str());
    return 1;
  }
  sync();
  bench::Best modify, baseline;
  for (int round = 0; round < rounds; ++round) {
    modify.Add(bench::Measure(dir, kModify));
    baseline.Add(bench::Measure(dir, kBaseline));
  }
  std::printf("image: %ju bytes, one file of %u bytes replaced (status %d), minimum of %d interleaved runs\n",
              std::uintmax_t(std::filesystem::file_size(dir + "/title.srl")), title.files[0].size, modify.status,
              rounds);
  std::printf("modify (-m)      : %7.3f s  peak %6ld KiB\n", modify.seconds, modify.peakKiB);
  std::printf("baseline         : %7.3f s  (cp + keyed digest)\n", baseline.seconds);
  std::printf("ratio            : %7.2f (target <= 1.50)\n", modify.seconds / baseline.seconds);
  std::filesystem::remove_all(dir);
  return modify.status;
}
