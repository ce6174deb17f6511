// Benchmark of the spec parse: a RomSpec whose File statement matches a
// generated tree of n files, parsed in-process.  Run by hand:
//
//   build/bin/spec_parse_bench [files...]     (default 7500 15000 30000 60000)
//
// It prints the parse time per size and the time per file, which should stay
// nearly flat as n doubles (n log n at most: directory listings are sorted).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/run_settings.h"
#include "romspec/parse_driver.h"
#include "romspec/spec_model.h"

namespace {

constexpr int kFilesPerDirectory = 100;

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A title below `root`: processor files, a spec file and n files in
// directories of 100.
void MakeTitle(const std::filesystem::path& root, int files) {
  std::filesystem::create_directories(root / "bin");
  WriteFile(root / "bin/none.defs", std::string(17, '\0'));
  for (int i = 0; i < files; ++i) {
    std::filesystem::path dir = root / "data" / ("d" + std::to_string(i / kFilesPerDirectory));
    if (i % kFilesPerDirectory == 0) std::filesystem::create_directories(dir);
    WriteFile(dir / ("f" + std::to_string(i) + ".bin"), "x");
  }
  WriteFile(root / "t.rsf",
            "Arm9 {\n Static bin/main.sbin\n OverlayDefs bin/none.defs\n}\n"
            "Arm7 {\n Static bin/sub.sbin\n OverlayDefs bin/none.defs\n}\n"
            "Arm9Ltd {\n Static bin/main_ltd.sbin\n OverlayDefs bin/none.defs\n}\n"
            "Arm7Ltd {\n Static bin/sub_ltd.sbin\n OverlayDefs bin/none.defs\n}\n"
            "Property {\n RomHeaderLtd bin/ltd.sbin\n}\n"
            "RomSpec {\n Segment All\n File data\n}\n");
}

double ParseSeconds(int& items) {
  auto start = std::chrono::steady_clock::now();
  StderrDiagnostics diag;
  const std::optional<SpecModels> models = ParseSpecFile(diag, SpecOptions{}, "t.rsf");
  if (!models) std::exit(1);
  items = models->base.itemCount;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {7500, 15000, 30000, 60000};
  char pattern[] = "/tmp/spec_parse_bench_XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path base = pattern;
  std::printf("%10s %12s %14s %8s\n", "files", "parse (ms)", "per file (us)", "items");
  for (int files : sizes) {
    std::filesystem::path root = base / std::to_string(files);
    MakeTitle(root, files);
    std::filesystem::current_path(root);
    int items = 0;
    double best = ParseSeconds(items);
    for (int run = 0; run < 2; ++run) best = std::min(best, ParseSeconds(items));
    std::printf("%10d %12.1f %14.2f %8d\n", files, best * 1000, best * 1e6 / files, items);
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(base);
  return 0;
}
