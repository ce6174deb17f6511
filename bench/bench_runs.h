// Shared pieces of the benchmarks that run programs as child processes: one
// measured run (wall time, peak resident memory, status), the best of several,
// and the large title of the image benchmarks.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "title_builder.h"

namespace bench {

struct Run {
  double seconds = 0;
  long peakKiB = 0;
  int status = -1;
};

// Runs a command in dir, with `env` added to the environment, and measures
// its wall time and peak memory.  The command runs under peak_launcher
// (bench/peak_launcher.cpp), which reports the peak of a process that never
// shared this benchmark's pages: a child made from the benchmark itself would
// carry the benchmark's own peak over its exec.  The launcher is started with
// vfork, so starting it costs the same whatever the benchmark's size.
inline Run Measure(const std::string& dir, const std::vector<std::string>& args, const char* env = nullptr) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return Run{};
  const std::string reportFd = std::to_string(report[1]);
  std::vector<char*> argv = {const_cast<char*>(BENCH_PEAK_LAUNCHER), const_cast<char*>(reportFd.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** name = environ; *name; ++name) envp.push_back(*name);
  if (env) envp.push_back(const_cast<char*>(env));
  envp.push_back(nullptr);
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  pid_t child = vfork();
  if (child == 0) {
    // The report's write end must reach the launcher: only it loses close-on-exec.
    if (chdir(dir.c_str()) != 0 || fcntl(report[1], F_SETFD, 0) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  waitpid(child, &status, 0);
  Run run;
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  char text[32] = {};
  const ssize_t got = read(report[0], text, sizeof text - 1);
  close(report[0]);
  run.peakKiB = got > 0 ? std::atol(text) : 0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// The best of several runs: least time, most memory, first failure.
struct Best {
  double seconds = 1e30;
  long peakKiB = 0;
  int status = 0;
  void Add(const Run& run) {
    seconds = std::min(seconds, run.seconds);
    peakKiB = std::max(peakKiB, run.peakKiB);
    if (status == 0) status = run.status;
  }
};

// Ratios of two commands measured in the same round, one per round: the
// machine may be busy, so the minimum and the median are both told.
struct Ratios {
  std::vector<double> values;
  void Add(double numerator, double denominator) { values.push_back(numerator / denominator); }
  double Min() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double Median() const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  }
};

// Sizes in MiB from a comma-separated list ("256,1024").
inline std::vector<std::uint64_t> Sizes(const char* list) {
  std::vector<std::uint64_t> sizes;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) sizes.push_back(std::strtoull(item.c_str(), nullptr, 10));
  return sizes;
}

// The machine's load, as `uptime` tells it (1, 5 and 15 minutes).
inline std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = 0, five = 0, fifteen = 0;
  in >> one >> five >> fifteen;
  char text[64];
  std::snprintf(text, sizeof text, "load average %.2f, %.2f, %.2f", one, five, fifteen);
  return text;
}

// The game-card title with its files replaced by `files` files of equal size.
inline fixture::Title LargeTitle(std::uint64_t totalBytes, std::uint32_t files) {
  fixture::Title title = fixture::GameCardTitle();
  title.files.clear();
  std::uint32_t size = static_cast<std::uint32_t>(totalBytes / files);
  for (std::uint32_t i = 0; i < files; ++i)
    title.files.push_back({"data/d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".bin", size});
  return title;
}

// The smallest RomSize whose capacity holds the files with room to spare
// (the capacities are 128 KiB times a power of two, named in megabits).
inline std::string RomSizeFor(const fixture::Title& title) {
  std::uint64_t bytes = 0;
  for (const fixture::RomFile& file : title.files) bytes += file.size;
  const std::uint64_t wanted = bytes + bytes / 8 + (std::uint64_t{32} << 20);
  int code = 0;
  while (code < 15 && (std::uint64_t{0x20000} << code) < wanted) ++code;
  return code < 10 ? std::to_string(1 << code) + "M" : std::to_string(1 << (code - 10)) + "G";
}

// The title's files and its spec file, with a capacity that holds the image.
inline bool WriteLargeTitle(const fixture::Title& title, const std::string& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::string spec = fixture::SpecText(title);
  std::size_t at = spec.find("\tRomSize");
  if (at == std::string::npos || !fixture::WriteTitleFiles(title, dir)) return false;
  spec.replace(at, spec.find('\n', at) - at, "\tRomSize " + RomSizeFor(title));
  return bool(std::ofstream(dir + "/" + fixture::TitlePaths::kSpecFile) << spec);
}

}  // namespace bench
