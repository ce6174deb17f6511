// Benchmark of a large build: a title of 256 MiB in 5,000 files is built with
// the real cartpak program, with one worker thread (CARTPAK_THREADS=1) and with
// the default count, and in the same run the same bytes are copied and
// keyed-digested by standard tools as a baseline (and packed by genisoimage
// when it is installed).  The machine may be shared, so every command runs
// several times, interleaved, and the minimum counts.  Prints each time, the
// ratios against the baseline and the program's peak resident memory, also on
// a quarter of the title, to show that memory stays flat in the image size.
//
// Targets: default threads at most 0.8x the baseline on 4 or more cores (1.0x
// below), one thread at most 1.3x; peak memory at most 64 MiB.
//
// The inspector is measured on the same image: `cartinfo verify` against one
// keyed digest of the image's bytes by openssl (target at most 1.5x), and
// `cartinfo ls` of an image of 60,000 files (target under 0.5 s).
//
//   make bench && build/bench/image_build_bench [MiB] [files] [rounds]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_runs.h"

namespace {
using bench::Best;
using bench::LargeTitle;
using bench::Measure;
using bench::WriteLargeTitle;

bool HaveProgram(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

const std::vector<std::string> kBuild = {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile};
constexpr const char* kOneThread = "CARTPAK_THREADS=1";
// Copy every file's bytes once, then one keyed digest over them.
const std::vector<std::string> kBaseline = {
    "sh", "-c",
    "find files -type f -exec cat {} + > copy.bin && openssl dgst -sha1 -hmac benchkey copy.bin > /dev/null"};
const std::vector<std::string> kIsoImage = {"sh", "-c", "genisoimage -quiet -R -o copy.iso files"};

const std::vector<std::string> kVerify = {"sh", "-c", CARTINFO_BINARY " verify title.srl > /dev/null"};
const std::vector<std::string> kImageDigest = {"sh", "-c", "openssl dgst -sha1 -hmac benchkey title.srl > /dev/null"};
const std::vector<std::string> kList = {"sh", "-c", CARTINFO_BINARY " ls title.srl > /dev/null"};
const std::vector<std::string> kListJson = {"sh", "-c", CARTINFO_BINARY " ls --json title.srl > /dev/null"};
constexpr std::uint32_t kManyFiles = 60000;

// cartinfo verify of the built image against one keyed digest of its bytes.
void InspectorVerify(const std::string& dir, int rounds) {
  Best verify, digest;
  for (int round = 0; round < rounds; ++round) {
    verify.Add(Measure(dir, kVerify));
    digest.Add(Measure(dir, kImageDigest));
  }
  std::printf("cartinfo verify  : %7.3f s  peak %6ld KiB (status %d)\n", verify.seconds, verify.peakKiB, verify.status);
  std::printf("openssl dgst     : %7.3f s  (keyed digest of the image)\n", digest.seconds);
  std::printf("ratio, verify    : %7.2f (target <= 1.50)\n", verify.seconds / digest.seconds);
}

// cartinfo ls of an image of 60,000 small files.
void InspectorList(const std::string& dir, int rounds) {
  if (!WriteLargeTitle(LargeTitle(std::uint64_t(kManyFiles) * 64, kManyFiles), dir) || Measure(dir, kBuild).status != 0) {
    std::printf("cartinfo ls      : the %u-file image could not be built\n", kManyFiles);
    return;
  }
  Best list, json;
  for (int round = 0; round < rounds; ++round) {
    list.Add(Measure(dir, kList));
    json.Add(Measure(dir, kListJson));
  }
  std::printf("cartinfo ls      : %7.3f s, --json %.3f s for %u files (target < 0.50 s; status %d)\n", list.seconds,
              json.seconds, kManyFiles, list.status);
}

// Peak memory of one default build of a title of `mib` MiB.
long PeakOfTitle(const std::string& dir, std::uint64_t mib, std::uint32_t files) {
  if (!WriteLargeTitle(LargeTitle(mib << 20, files), dir)) return -1;
  return Measure(dir, kBuild).peakKiB;
}
}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  std::uint32_t files = argc > 2 ? std::uint32_t(std::strtoul(argv[2], nullptr, 10)) : 5000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / ("cartpak-bench-" + std::to_string(getpid()))).string();
  if (!WriteLargeTitle(LargeTitle(mib << 20, files), dir)) {
    std::fprintf(stderr, "cannot write the title into %s\n", dir.c_str());
    return 1;
  }
  sync();
  const bool iso = HaveProgram("genisoimage");
  Best threaded, single, baseline, isoimage;
  for (int round = 0; round < rounds; ++round) {
    threaded.Add(Measure(dir, kBuild));
    baseline.Add(Measure(dir, kBaseline));
    single.Add(Measure(dir, kBuild, kOneThread));
    if (iso) isoimage.Add(Measure(dir, kIsoImage));
  }
  std::uintmax_t imageSize = std::filesystem::exists(dir + "/title.srl") ? std::filesystem::file_size(dir + "/title.srl") : 0;
  unsigned cores = std::thread::hardware_concurrency();
  double target = cores >= 4 ? 0.8 : 1.0;
  std::printf("image: %ju bytes in %u files (status %d), %u cores, minimum of %d interleaved runs\n", imageSize,
              files, threaded.status ? threaded.status : single.status, cores, rounds);
  std::printf("build            : %7.3f s  peak %6ld KiB\n", threaded.seconds, threaded.peakKiB);
  std::printf("build, 1 thread  : %7.3f s  peak %6ld KiB\n", single.seconds, single.peakKiB);
  std::printf("baseline         : %7.3f s  (copy + keyed digest)\n", baseline.seconds);
  if (iso) std::printf("genisoimage -R   : %7.3f s\n", isoimage.seconds);
  std::printf("ratio            : %7.2f (target <= %.2f)\n", threaded.seconds / baseline.seconds, target);
  std::printf("ratio, 1 thread  : %7.2f (target <= 1.30)\n", single.seconds / baseline.seconds);
  if (iso) std::printf("ratio to genisoimage: %5.2f\n", threaded.seconds / isoimage.seconds);
  InspectorVerify(dir, rounds);
  long quarter = PeakOfTitle(dir, mib / 4, files / 4);
  std::printf("peak memory      : %6ld KiB at %ju MiB, %6ld KiB at a quarter (target <= 65536, flat)\n",
              threaded.peakKiB, std::uintmax_t(mib), quarter);
  InspectorList(dir, rounds);
  std::filesystem::remove_all(dir);
  return threaded.status != 0 ? threaded.status : single.status;
}
