// Benchmark of a large build: a title of 256 MiB in 5,000 files is built with
// the real cartpak program, and in the same run the same bytes are copied and
// keyed-digested by standard tools as a baseline.  Prints both wall times,
// their ratio (target: at most 2) and the program's peak resident memory
// (target: at most 64 MiB, flat in the image size).
//
//   cmake --build build --target bench && build/bench/image_build_bench [MiB] [files]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "title_builder.h"

namespace {
using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs a command in dir and measures its wall time and peak memory.
Run Measure(const std::string& dir, const std::vector<std::string>& args) {
  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

fixture::Title LargeTitle(std::uint64_t totalBytes, std::uint32_t files) {
  fixture::Title title = fixture::GameCardTitle();
  title.files.clear();
  std::uint32_t size = static_cast<std::uint32_t>(totalBytes / files);
  for (std::uint32_t i = 0; i < files; ++i)
    title.files.push_back({"data/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin", size});
  return title;
}

// The title's files and its spec file, with a capacity that holds the image.
bool WriteLargeTitle(const fixture::Title& title, const std::string& dir) {
  std::string spec = fixture::SpecText(title);
  std::size_t at = spec.find("\tRomSize");
  if (at == std::string::npos || !fixture::WriteTitleFiles(title, dir)) return false;
  spec.replace(at, spec.find('\n', at) - at, "\tRomSize 4G");
  return bool(std::ofstream(dir + "/" + fixture::TitlePaths::kSpecFile) << spec);
}
}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 256;
  std::uint32_t files = argc > 2 ? std::uint32_t(std::strtoul(argv[2], nullptr, 10)) : 5000;
  std::string dir = (std::filesystem::temp_directory_path() / "cartpak-bench").string();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (!WriteLargeTitle(LargeTitle(mib << 20, files), dir)) {
    std::fprintf(stderr, "cannot write the title into %s\n", dir.c_str());
    return 1;
  }
  sync();
  Run build = Measure(dir, {CARTPAK_BINARY, fixture::TitlePaths::kSpecFile});
  // Baseline: copy every file's bytes once, then one keyed digest over them.
  Run baseline = Measure(dir, {"sh", "-c",
                               "find files -type f -exec cat {} + > copy.bin && "
                               "openssl dgst -sha1 -hmac benchkey copy.bin > /dev/null"});
  std::uintmax_t imageSize = std::filesystem::exists(dir + "/title.srl") ? std::filesystem::file_size(dir + "/title.srl") : 0;
  std::printf("image: %ju bytes in %u files (status %d)\n", imageSize, files, build.status);
  std::printf("build    : %7.3f s  peak %6ld KiB\n", build.seconds, build.peakKiB);
  std::printf("baseline : %7.3f s  (copy + keyed digest)\n", baseline.seconds);
  std::printf("ratio    : %7.2f (target <= 2.00)\n", build.seconds / baseline.seconds);
  std::filesystem::remove_all(dir);
  return build.status;
}
