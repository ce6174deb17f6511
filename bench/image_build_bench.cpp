// Benchmark of large builds: titles of 256 MiB, 1 GiB and 3.5 GiB (or the
// sizes given) in 5,000 files are built with the real cartpak program, with
// the default thread count and with one worker thread (CARTPAK_THREADS=1),
// and in the same rounds the same bytes are copied and keyed-digested by
// standard tools (the floor: cat and openssl dgst -hmac; genisoimage too when
// it is installed).  The machine may be shared, so the commands run
// interleaved, each round gives its own ratios, and their minimum and median
// are printed with the load, beside the program's peak resident memory at
// each size (it must not grow with the image).
//
// Each measured command starts with the file system written back (sync, not
// timed): the commands write gigabytes, and one that starts while the last
// one's pages are still dirty is held back by their writeback, so the order
// of the commands in a round, not their own work, would decide the ratios.
//
// Targets: default threads at most 0.5x the floor at 256 MiB and 1 GiB; one
// thread at most 0.9x at every size; peak memory at most 48 MiB.
//
// The inspector is measured on the first size's image: `cartinfo verify`
// against one keyed digest of the image's bytes by openssl (target at most
// 1.5x), and `cartinfo ls` of an image of 60,000 files (target under 0.5 s).
//
//   make bench && build/bench/image_build_bench [MiB,MiB,...] [files] [rounds]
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

// One measured run that starts with the file system written back.
bench::Run Synced(const std::string& dir, const std::vector<std::string>& args, const char* env = nullptr) {
  sync();
  return Measure(dir, args, env);
}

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

// Interleaved rounds at one size; the first size also measures the inspector.
bool MeasureSize(const std::string& dir, std::uint64_t mib, std::uint32_t files, int rounds, bool inspector) {
  if (!WriteLargeTitle(LargeTitle(mib << 20, files), dir)) {
    std::fprintf(stderr, "cannot write the title into %s\n", dir.c_str());
    return false;
  }
  sync();
  const bool iso = HaveProgram("genisoimage");
  Best threaded, single, baseline, isoimage;
  bench::Ratios threadedRatios, singleRatios, isoRatios;
  for (int round = 0; round < rounds; ++round) {
    const bench::Run t = Synced(dir, kBuild), b = Synced(dir, kBaseline), s = Synced(dir, kBuild, kOneThread);
    threaded.Add(t);
    baseline.Add(b);
    single.Add(s);
    threadedRatios.Add(t.seconds, b.seconds);
    singleRatios.Add(s.seconds, b.seconds);
    if (iso) {
      const bench::Run i = Synced(dir, kIsoImage);
      isoimage.Add(i);
      isoRatios.Add(t.seconds, i.seconds);
    }
  }
  std::uintmax_t imageSize = std::filesystem::exists(dir + "/title.srl") ? std::filesystem::file_size(dir + "/title.srl") : 0;
  std::printf("image: %ju bytes in %u files (status %d), %u cores, %d interleaved rounds, %s\n", imageSize, files,
              threaded.status ? threaded.status : single.status, std::thread::hardware_concurrency(), rounds,
              bench::LoadAverage().c_str());
  std::printf("build            : %7.3f s fastest  peak %6ld KiB (target <= 49152)\n", threaded.seconds,
              threaded.peakKiB);
  std::printf("build, 1 thread  : %7.3f s fastest  peak %6ld KiB\n", single.seconds, single.peakKiB);
  std::printf("floor            : %7.3f s fastest  (copy + keyed digest)\n", baseline.seconds);
  std::printf("ratio            : min %.2f median %.2f (target <= 0.50 at 256 MiB and 1 GiB)\n",
              threadedRatios.Min(), threadedRatios.Median());
  std::printf("ratio, 1 thread  : min %.2f median %.2f (target <= 0.90)\n", singleRatios.Min(), singleRatios.Median());
  if (iso) std::printf("ratio to genisoimage: min %.2f median %.2f\n", isoRatios.Min(), isoRatios.Median());
  if (inspector) {
    InspectorVerify(dir, rounds);
    InspectorList(dir, rounds);
  }
  std::filesystem::remove_all(dir);
  return threaded.status == 0 && single.status == 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::uint64_t> sizes = bench::Sizes(argc > 1 ? argv[1] : "256,1024,3584");
  std::uint32_t files = argc > 2 ? std::uint32_t(std::strtoul(argv[2], nullptr, 10)) : 5000;
  int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  std::string dir = (std::filesystem::temp_directory_path() / ("cartpak-bench-" + std::to_string(getpid()))).string();
  bool ok = true;
  for (std::size_t i = 0; i < sizes.size(); ++i) ok = MeasureSize(dir, sizes[i], files, rounds, i == 0) && ok;
  return ok ? 0 : 1;
}
