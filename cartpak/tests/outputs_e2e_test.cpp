// Outputs of interrupted and failing runs.  The program is stopped by a signal
// right after each of its file writes and renames in turn (a preloaded library
// counts them), in build mode, in the image phase and in modify mode.  After
// every stop each file of the title's directory must be what it was before the
// run or what an uninterrupted run makes of it, byte for byte: never a
// truncated or unfinished file under a final name, and no file removed.  After
// SIGTERM no pending file may be left either; SIGKILL may leave one, under its
// dot name.  Failed runs keep the earlier image, also through a symbolic link,
// and an I/O error reading the image is reported as one.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "run_cartpak.h"
#include "title_builder.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Files = std::map<std::string, std::string>;  // path below the directory -> bytes

constexpr const char* kChangedFile = "files/data/levels/level2.dat";
constexpr std::uint32_t kChangedSize = 0x0A21;
constexpr int kSignalBase = 128;
constexpr int kMostStops = 5000;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

Files Snapshot(const std::string& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), dir).string()] = ReadAll(entry.path());
  }
  return files;
}

void Restore(const std::string& dir, const Files& files) {
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
  for (const auto& [name, bytes] : files) WriteAll(fs::path(dir) / name, bytes);
}

bool IsPending(const std::string& name) {
  const std::string base = fs::path(name).filename().string();
  return base[0] == '.' && fs::path(base).extension() == ".tmp";
}

// A list file records the modification times of the files it places, and the
// run rewrites some of them; everything else must be the same.
std::string WithoutHostTimes(const std::string& list) {
  std::string out;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    end = end == std::string::npos ? list.size() : end + 1;
    std::string line = list.substr(at, end - at);
    if (line.rfind("F,", 0) == 0) {
      std::size_t field = 0;
      for (int comma = 0; comma < 8 && field != std::string::npos; ++comma) field = line.find(',', field + 1);
      const std::size_t next = field == std::string::npos ? field : line.find(',', field + 1);
      if (next != std::string::npos) line.erase(field + 1, next - field - 1);
    }
    out += line;
    at = end;
  }
  return out;
}

bool SameFile(const std::string& name, const std::string& a, const std::string& b) {
  return fs::path(name).extension() == ".zlf" ? WithoutHostTimes(a) == WithoutHostTimes(b) : a == b;
}

// The same files with the same bytes, list files but for their host times.
bool SameSnapshot(const Files& a, const Files& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
           return x.first == y.first && SameFile(x.first, x.second, y.second);
         });
}

CartpakResult RunIn(const TempDir& dir, const Args& args, const std::vector<std::string>& environment = {}) {
  CartpakOptions options;
  options.environment = environment;
  return RunCartpakBinary(dir.path(), args, options);
}

// The pattern starts at the given byte value.
std::string ChangedBytes(std::uint8_t first) {
  const std::vector<std::uint8_t> bytes = fixture::PatternBytes(kChangedSize, std::uint32_t(first) << 3);
  return std::string(bytes.begin(), bytes.end());
}

// The title built once, then one of its files changed, so that the next run
// makes files that differ from the ones in place.
bool BuiltTitle(const TempDir& dir) {
  if (!fixture::WriteTitle(fixture::GameCardTitle(), dir.path())) return false;
  if (RunIn(dir, {"title.rsf"}).status != 0) return false;
  // New bytes under the time the list file records, so that a run from the
  // list file does not warn whether or not a second has passed since.
  const std::filesystem::file_time_type listed = std::filesystem::last_write_time(dir.Path(kChangedFile));
  WriteAll(dir.Path(kChangedFile), ChangedBytes(0x21));
  std::filesystem::last_write_time(dir.Path(kChangedFile), listed);
  return true;
}

bool ModifySource(const TempDir& dir) {
  WriteAll(dir.Path("new.dat"), ChangedBytes(0x42));
  return true;
}

struct Scenario {
  const char* name;
  Args args;
  bool (*prepare)(const TempDir& dir);
};

const Scenario kScenarios[] = {
    {"build", {"title.rsf"}, BuiltTitle},
    {"image phase", {"-r", "title.zlf"}, BuiltTitle},
    {"modify", {"-m", "title.srl", "/data/levels/level2.dat", "new.dat"},
     [](const TempDir& dir) { return BuiltTitle(dir) && ModifySource(dir); }},
};

// Every file is the earlier one or the finished one; none has gone.
void ExpectEarlierOrFinished(const Files& now, const Files& earlier, const Files& finished, int signal,
                             const std::string& where) {
  for (const auto& [name, bytes] : now) {
    if (IsPending(name)) {
      EXPECT_EQ(signal, SIGKILL) << where << ": " << name << " left";
      continue;
    }
    const auto before = earlier.find(name), after = finished.find(name);
    const bool isEarlier = before != earlier.end() && before->second == bytes;
    const bool isFinished = after != finished.end() && SameFile(name, after->second, bytes);
    EXPECT_TRUE(isEarlier || isFinished) << where << ": " << name;
  }
  for (const auto& [name, bytes] : earlier) EXPECT_TRUE(now.count(name)) << where << ": " << name << " removed";
}

class Interruption : public ::testing::TestWithParam<int> {};

TEST_P(Interruption, LeavesEveryFileEarlierOrFinished) {
  const int signal = GetParam();
  for (const Scenario& scenario : kScenarios) {
    TempDir dir;
    ASSERT_TRUE(scenario.prepare(dir)) << scenario.name;
    const Files earlier = Snapshot(dir.path());
    CartpakResult whole = RunIn(dir, scenario.args);
    ASSERT_EQ(whole.status, 0) << scenario.name << whole.err;
    const Files finished = Snapshot(dir.path());
    ASSERT_TRUE(finished.at("title.srl") != earlier.at("title.srl")) << scenario.name;
    int stop = 1;
    for (;; ++stop) {
      ASSERT_LT(stop, kMostStops) << scenario.name;
      Restore(dir.path(), earlier);
      const CartpakResult run = RunIn(dir, scenario.args,
                                    {"LD_PRELOAD=" FILE_FAULTS, "CARTPAK_STOP_AFTER=" + std::to_string(stop),
                                     "CARTPAK_STOP_SIGNAL=" + std::to_string(signal),
                                     "ASAN_OPTIONS=verify_asan_link_order=0"});
      if (run.status == 0) break;  // past the last write
      ASSERT_EQ(run.status, kSignalBase + signal) << scenario.name << " stop " << stop << run.err;
      ExpectEarlierOrFinished(Snapshot(dir.path()), earlier, finished, signal,
                              std::string(scenario.name) + " stop " + std::to_string(stop));
      if (HasFailure()) return;
    }
    EXPECT_GT(stop, 3) << scenario.name;  // the stops did happen
  }
}

void SmallRomSize(const TempDir& dir) {
  std::string spec = ReadAll(dir.Path("title.rsf"));
  const std::size_t at = spec.find("\tRomSize");
  spec.replace(at, spec.find('\n', at) - at, "\tRomSize 64M");  // too small for the speed type
  WriteAll(dir.Path("title.rsf"), spec);
}

// A build that fails after its list phase, through a ROM file name that is a
// symbolic link into another directory: the link stays, its target keeps its
// bytes, and no pending file is left on either side.
TEST(FailedBuild, LeavesTheTargetOfASymlinkedRomFileAsItWas) {
  struct Case {
    const char* failure;
    void (*prepare)(const TempDir& dir);
    Args args;
  } cases[] = {
      {"image phase", SmallRomSize, {"title.rsf"}},
      {"finishing steps", [](const TempDir&) {}, {"-DCARTPAK_DIGEST_KEY=missing.bin", "title.rsf"}},
  };
  for (const Case& c : cases) {
    TempDir dir, elsewhere;
    ASSERT_TRUE(BuiltTitle(dir));
    c.prepare(dir);
    fs::rename(dir.Path("title.srl"), elsewhere.Path("image.srl"));
    fs::create_symlink(elsewhere.Path("image.srl"), dir.Path("title.srl"));
    const Files earlier = Snapshot(elsewhere.path());
    const CartpakResult run = RunIn(dir, c.args);
    EXPECT_EQ(run.status, 1) << c.failure << run.err;
    EXPECT_TRUE(fs::is_symlink(dir.Path("title.srl"))) << c.failure;
    EXPECT_TRUE(Snapshot(elsewhere.path()) == earlier) << c.failure;
    for (const auto& [name, bytes] : Snapshot(dir.path())) EXPECT_FALSE(IsPending(name)) << c.failure << ": " << name;
  }
}

// The pending image cannot be read back (the library fails every read of a
// pending file): the finishing steps and modify mode say so, not that the
// image is damaged, and the earlier image stays.
TEST(FailedRun, AReadErrorIsReportedAsOne) {
  const Args modes[] = {{"-r", "title.zlf"}, {"-m", "title.srl", "/data/levels/level2.dat", "new.dat"}};
  for (const Args& args : modes) {
    TempDir dir;
    ASSERT_TRUE(BuiltTitle(dir) && ModifySource(dir));
    const Files earlier = Snapshot(dir.path());
    const CartpakResult run =
        RunIn(dir, args, {"LD_PRELOAD=" FILE_FAULTS, "CARTPAK_FAIL_READS_OF=.tmp", "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "Error: Can't read 'title.srl': Input/output error\n") << args[0];
    EXPECT_TRUE(Snapshot(dir.path()) == earlier) << args[0];
  }
}

// A host file that cannot be read (the library fails its reads with EIO, as a
// failing disk would): the message names the file, the system's reason and the
// statement that named it, the phase stops there and nothing is written.
TEST(FailedRun, AFailedReadOfAHostFileNamesTheReason) {
  struct Case {
    const char* failing;  // the end of the path whose reads fail
    Args args;
    std::string err;
  };
  const Case cases[] = {
      {"bin/arm7.sbin", {"title.rsf"},
       "Error: Can't read 'bin/arm7.sbin': Input/output error\n  (from title.rsf line 12)\n"
       "Error: staticFile read.\n\nStop.\n"},
      {"bin/arm9_defs.sbin", {"title.rsf"},
       "Error: Can't read 'bin/arm9_defs.sbin': Input/output error\n  (from title.rsf line 6)\nStop.\n"},
      {"title.zlf", {"-r", "title.zlf"}, "Error: Can't read 'title.zlf': Input/output error\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(BuiltTitle(dir));
    const Files earlier = Snapshot(dir.path());
    const CartpakResult run = RunIn(dir, c.args,
                                    {"LD_PRELOAD=" FILE_FAULTS, std::string("CARTPAK_FAIL_READS_OF=") + c.failing,
                                     "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_EQ(run.status, 1) << c.failing;
    EXPECT_EQ(run.err, c.err) << c.failing;
    EXPECT_TRUE(SameSnapshot(Snapshot(dir.path()), earlier)) << c.failing;
  }
}

// A full disk while the image is written: one message with the system's
// reason, the phase stops there (no later check complains about the image it
// could not write), and every file stays as it was (the list phase before it
// wrote the same list file, whose host times may have moved on a second).
TEST(FailedRun, AFullDiskIsReportedOnceWithItsReason) {
  TempDir dir;
  ASSERT_TRUE(BuiltTitle(dir));
  const Files earlier = Snapshot(dir.path());
  const CartpakResult run = RunIn(dir, {"title.rsf"}, {"LD_PRELOAD=" FILE_FAULTS, "CARTPAK_FAIL_WRITES_OF=.title.srl.",
                                                      "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: Can't write 'title.srl': No space left on device\n");
  EXPECT_TRUE(SameSnapshot(Snapshot(dir.path()), earlier));
}

INSTANTIATE_TEST_SUITE_P(Signals, Interruption, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGKILL ? "SIGKILL" : "SIGTERM");
                         });

}  // namespace
