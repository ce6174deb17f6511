// Benchmark of orbimconv's bounds on hostile pictures: a header declaring
// 30,000 x 30,000 pixels, ancillary and unknown chunks declaring 2 GiB, and an
// 8192 x 8192 picture (the default limit) cut in half, plain and interlaced.
// Each must be refused (status 1) in little memory.  The baseline, measured in
// the same run, is a valid 16 x 16 picture converted.  Prints the peak
// resident memory of each and its ratio to the baseline's.
//
// Target: every refused input's peak under 64 MiB.
//
//   make bench && build/bench/png_bomb_bench
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "bench_runs.h"
#include "png_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr long kTargetKiB = 64 * 1024;
constexpr unsigned kLimitSide = 8192;

bool Put(const std::string& path, const Bytes& bytes)
{
    return bool(std::ofstream(path, std::ios::binary)
                    .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())));
}

// A grey picture of the limit's size, cut to its first half.
bool PutHalfOfLargest(const std::string& path, bool interlaced)
{
    fixtures::WritePng(path, kLimitSide, kLimitSide, {PNG_COLOR_TYPE_GRAY, 8, interlaced},
                       Bytes(size_t(kLimitSide) * kLimitSide, 0x40));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    return true;
}

// A 1 x 1 picture whose second chunk declares 2 GiB it does not hold.
Bytes HugeChunk(const char* type, const Bytes& start)
{
    fixtures::PngChunk header{"IHDR", fixtures::IhdrData(1, 1)};
    fixtures::PngChunk huge{type, start, 0x7FFFFFF0u};
    return fixtures::CraftedPng({header, huge});
}

Bytes DeclaredBomb()
{
    fixtures::PngChunk header{"IHDR", fixtures::IhdrData(30000, 30000)};
    fixtures::PngChunk data{"IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00}};
    fixtures::PngChunk end{"IEND", {}};
    return fixtures::CraftedPng({header, data, end});
}

}  // namespace

int main()
{
    const std::string dir = (std::filesystem::temp_directory_path() / "orbimconv-bomb-bench").string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"30000 x 30000 header", "bomb.png"},
        {"2 GiB zTXt chunk   ", "ztxt.png"},
        {"2 GiB unknown chunk", "unknown.png"},
        {"8192^2, half       ", "half.png"},
        {"8192^2 interlaced, half", "half_interlaced.png"},
    };
    bool written = Put(dir + "/bomb.png", DeclaredBomb()) &&
                   Put(dir + "/ztxt.png", HugeChunk("zTXt", {'a', 0, 0})) &&
                   Put(dir + "/unknown.png", HugeChunk("boGs", {})) &&
        PutHalfOfLargest(dir + "/half.png", false) &&
        PutHalfOfLargest(dir + "/half_interlaced.png", true);
    fixtures::WriteRgbaPng(dir + "/small.png", 16, 16, fixtures::TestPicture(16, 16));
    if (!written) {
        std::fprintf(stderr, "cannot write the pictures into %s\n", dir.c_str());
        return 1;
    }
    const auto convert = [](const std::string& file) {
        return std::vector<std::string>{ORBIMCONV_BINARY, "-t", "palette16", "-j", "1", "-o", "out", file};
    };
    const bench::Run baseline = bench::Measure(dir, convert("small.png"));
    std::printf("valid 16 x 16          : peak %7ld KiB  status %d\n", baseline.peakKiB, baseline.status);
    bool met = baseline.status == 0;
    for (const Case& c : cases) {
        const bench::Run run = bench::Measure(dir, convert(c.file));
        std::printf("%-23s: peak %7ld KiB  status %d  ratio %6.2f\n", c.name, run.peakKiB, run.status,
                    double(run.peakKiB) / double(baseline.peakKiB));
        met = met && run.status == 1 && run.peakKiB < kTargetKiB;
    }
    std::printf("target: every refused input under %ld KiB, status 1: %s\n", kTargetKiB, met ? "met" : "NOT MET");
    std::filesystem::remove_all(dir);
    return met ? 0 : 1;
}
