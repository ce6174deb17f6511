// Benchmark of modify mode: a small file (300 bytes) of a large title (5,000
// files of equal size beside it) is replaced with -m, against a full build of
// the same title measured in the same round; one ratio per round, interleaved,
// and the minimum and median of the ratios are printed with the machine's load.
//
// It runs on the file system of the temporary directory (ext4 here, where the
// pending copy of the image is made with copy_file_range) and, when the
// program runs as root with mkfs.xfs installed, on an XFS made with reflink=1
// in a loop-mounted file the benchmark creates and removes (the copy is then a
// reflink clone); a file system that cannot be made or mounted is skipped with
// the reason.  After the rounds the modified image must pass `cartinfo
// verify` and equal, byte for byte, a full build with the new file.
//
// Each measured command starts with the file system written back (sync, not
// timed), as an image built some time before is: a clone of an image whose
// pages are still dirty would first write all of them back, which is the
// build's cost, not the modification's.
//
// Targets: at most 0.5x the build on ext4 at 256 MiB and 1 GiB; at most 0.03x
// on the reflink file system at 1 GiB.
//
//   make bench && build/bench/modify_bench [MiB,MiB,...] [rounds]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_runs.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kSmallFile = "data/small.bin";
constexpr std::uint32_t kSmallSize = 300;
constexpr std::uint32_t kFiles = 5000;
constexpr const char* kSource = "source.bin";

const std::vector<std::string> kBuild = {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile};
const std::vector<std::string> kModify = {CARTPAK_BINARY, "-m", "title.srl", std::string("/") + kSmallFile, kSource};
const std::vector<std::string> kRebuild = {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile, "rebuilt.srl",
                                           "rebuilt.zlf"};
const std::vector<std::string> kVerify = {"sh", "-c", CARTINFO_BINARY " verify title.srl > /dev/null"};
const std::vector<std::string> kSameImages = {"cmp", "-s", "title.srl", "rebuilt.srl"};

bool WriteBytes(const std::string& path, std::uint32_t size, std::uint32_t seed) {
  const std::vector<std::uint8_t> bytes = fixture::PatternBytes(size, seed);
  return bool(std::ofstream(path, std::ios::binary)
                  .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())));
}

// The large title with one small file among its files.
bool WriteTitle(const std::string& dir, std::uint64_t mib) {
  fixture::Title title = bench::LargeTitle(mib << 20, kFiles);
  title.files.push_back({kSmallFile, kSmallSize});
  return bench::WriteLargeTitle(title, dir);
}

// Rounds of a build and a modify; then the check of the last modified image.
void MeasureSize(const std::string& where, const std::string& dir, std::uint64_t mib, int rounds) {
  if (!WriteTitle(dir, mib) || bench::Measure(dir, kBuild).status != 0) {
    std::printf("%-8s %5ju MiB: the title could not be built in %s\n", where.c_str(), std::uintmax_t(mib),
                dir.c_str());
    return;
  }
  sync();
  bench::Best build, modify;
  bench::Ratios ratios;
  for (int round = 0; round < rounds; ++round) {
    sync();
    const bench::Run built = bench::Measure(dir, kBuild);
    WriteBytes(dir + "/" + kSource, kSmallSize, 0x100 + std::uint32_t(round));
    sync();
    const bench::Run modified = bench::Measure(dir, kModify);
    build.Add(built);
    modify.Add(modified);
    ratios.Add(modified.seconds, built.seconds);
  }
  fs::copy_file(dir + "/" + kSource, dir + "/files/" + kSmallFile, fs::copy_options::overwrite_existing);
  const bool verified = bench::Measure(dir, kVerify).status == 0;
  const bool same = bench::Measure(dir, kRebuild).status == 0 && bench::Measure(dir, kSameImages).status == 0;
  std::printf("%-8s %5ju MiB: build %.3f s, -m %.3f s (peak %ld KiB, status %d); ratio min %.4f median %.4f "
              "of %d rounds; verify %s; same as a build with the new file: %s\n",
              where.c_str(), std::uintmax_t(mib), build.seconds, modify.seconds, modify.peakKiB, modify.status,
              ratios.Min(), ratios.Median(), rounds, verified ? "ok" : "FAILED", same ? "yes" : "NO");
  fs::remove_all(dir);
}

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// An XFS with reflink in a sparse file, mounted on `mount`; empty when made,
// else the reason it was skipped.
std::string MountReflinkFileSystem(const std::string& image, const std::string& mount, std::uint64_t bytes) {
  if (geteuid() != 0) return "not root";
  if (!Run("command -v mkfs.xfs")) return "mkfs.xfs not installed (apt-get install xfsprogs)";
  fs::create_directories(mount);
  if (!Run("truncate -s " + std::to_string(bytes) + " '" + image + "'")) return "cannot make " + image;
  if (!Run("mkfs.xfs -q -f -m reflink=1 '" + image + "'")) return "mkfs.xfs failed";
  if (!Run("mount -o loop '" + image + "' '" + mount + "'")) return "mount -o loop failed";
  return "";
}
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::uint64_t> sizes = bench::Sizes(argc > 1 ? argv[1] : "256,1024");
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string base = (fs::temp_directory_path() / ("cartpak-modify-bench-" + std::to_string(getpid()))).string();
  std::printf("modify bench, %d rounds per size, %s at the start\n", rounds, bench::LoadAverage().c_str());
  for (std::uint64_t mib : sizes) MeasureSize("ext4", base + "/title", mib, rounds);

  std::uint64_t largest = 0;
  for (std::uint64_t mib : sizes) largest = std::max(largest, mib);
  const std::string image = base + "-xfs.img", mount = base + "-xfs";
  const std::string skipped = MountReflinkFileSystem(image, mount, (4 * largest + 1024) << 20);
  if (skipped.empty()) {
    for (std::uint64_t mib : sizes) MeasureSize("xfs", mount + "/title", mib, rounds);
    Run("umount '" + mount + "'");
  } else {
    std::printf("xfs (reflink=1): skipped, %s\n", skipped.c_str());
  }
  fs::remove(image);
  fs::remove_all(mount);
  fs::remove_all(base);
  std::printf("%s at the end\n", bench::LoadAverage().c_str());
  return 0;
}
