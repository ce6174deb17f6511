// Times orbimconv on a batch of 200 pictures of 512 x 512 (half noise, half
// gradients) converted to tex4x4 and to palette256 with 1, 2 and all cores
// (or the job counts given), and prints each speed-up against one job on
// one thread (ORBIM_THREADS=1) measured in the same run, with the 0.7 x N it
// should reach.  One job alone also uses the cores within each picture, so it
// is not the baseline; its row shows what that brings.
// Run by hand: orbimconv_bench [JOBS ...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "orbim/threads.h"
#include "png_fixtures.h"
#include "run_orbimconv.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kPictures = 200;
constexpr unsigned kSide = 512;
// Scales the printed target only and does not affect the exit status: 4 jobs should reach 0.7 x 4
// = 2.80x.
constexpr double kEfficiency = 0.7;

std::vector<uint8_t> Noise(unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    // Byte 3 of each pixel is alpha, held at 255 so the picture is opaque; the other bytes each
    // keep the low 8 bits of one draw.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : uint8_t(random());
    return rgba;
}

std::vector<uint8_t> Gradient(unsigned seed)
{
    std::vector<uint8_t> rgba;
    for (unsigned y = 0; y < kSide; ++y)
        for (unsigned x = 0; x < kSide; ++x)
            rgba.insert(rgba.end(),
                        {uint8_t(x / 2 + seed), uint8_t(y / 2), uint8_t((x + y + seed) / 4), 255});
    return rgba;
}

std::vector<std::string> MakePictures(const std::string& dir)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < kPictures; ++i) {
        // Names stay relative to dir, which TimeBatch passes to RunOrbimconv along with them.
        names.push_back("in/p" + std::to_string(i) + ".png");
        fixtures::WriteRgbaPng(dir + "/" + names.back(), kSide, kSide,
                               i % 2 ? Gradient(i) : Noise(i));
    }
    return names;
}

// Wall time of the whole RunOrbimconv call, not of the conversion alone. A failed batch ends the
// benchmark, so its time never enters the table; the directory then stays until the next run
// clears it.
double TimeBatch(const std::string& dir, const char* type, unsigned jobs,
                 const std::vector<std::string>& inputs)
{
    std::vector<std::string> args = {"-t", type, "-q", "-j", std::to_string(jobs), "-o", "out"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const auto start = std::chrono::steady_clock::now();
    const fixtures::RunResult run = fixtures::RunOrbimconv(args, dir);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (run.status != 0) {
        std::fprintf(stderr, "orbimconv failed (%d): %s", run.status, run.err.c_str());
        std::exit(1);
    }
    return took.count();
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<unsigned> jobs;
    for (int i = 1; i < argc; ++i) jobs.push_back(unsigned(std::atoi(argv[i])));
    if (jobs.empty()) jobs = {1, 2, std::max(2u, std::thread::hardware_concurrency())};
    if (jobs[0] != 1) jobs.insert(jobs.begin(), 1);
    const std::string dir = (fs::temp_directory_path() / "orbimconv_bench").string();
    fs::remove_all(dir);
    fs::create_directories(dir + "/in");
    fs::create_directories(dir + "/out");
    const std::vector<std::string> inputs = MakePictures(dir);
    std::printf("%u pictures of %u x %u, half noise and half gradients\n", kPictures, kSide, kSide);
    std::printf("%-11s %12s %9s %11s %8s %8s\n", "type", "jobs", "seconds", "pictures/s", "speed-up",
                "target");
    for (const char* type : {"tex4x4", "palette256"}) {
        setenv(Orbim::kThreadsVariable, "1", 1);
        const double single = TimeBatch(dir, type, 1, inputs);
        unsetenv(Orbim::kThreadsVariable);
        std::printf("%-11s %12s %9.2f %11.1f %7.2fx %7.2fx\n", type, "1, 1 thread", single,
                    kPictures / single, 1.0, 1.0);
        for (unsigned n : jobs) {
            const double seconds = TimeBatch(dir, type, n, inputs);
            std::printf("%-11s %12u %9.2f %11.1f %7.2fx %7.2fx\n", type, n, seconds,
                        kPictures / seconds, single / seconds, n == 1 ? 1.0 : kEfficiency * n);
            std::fflush(stdout);
        }
    }
    fs::remove_all(dir);
    return 0;
}
