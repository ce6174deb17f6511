// How often a run opens its outputs, as the system sees it: the real program
// runs under strace, and every openat of an output's final name or of its
// pending file is counted.  Each output is created once (as its pending file)
// and no side file (header, name table, overlay tables, list file) is opened
// for writing again; the image is reopened at most once, because the
// finishing steps share the descriptor it was written with; modify mode opens
// its pending copy once.  Skipped, with the reason, where strace is missing or
// cannot trace.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "run_cartpak.h"
#include "title_builder.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr const char* kImage = "title.srl";

std::string Strace() {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/strace";
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// The opens of one output: `created` of its pending file (or of the file
// itself, where it is written directly), `reopened` its pending file after
// that, `rewritten` its final name opened for writing.
struct Opens {
  int created = 0;
  int reopened = 0;
  int rewritten = 0;
};

// Every output the run created, by final name (its last component).  A
// pending file is ".NAME.<pid>-<n>.tmp"; strace shows a call cut by another
// thread as "<unfinished ...>", which still names the file and its flags.
std::map<std::string, Opens> CountOpens(const std::string& log) {
  static const std::regex kOpen(R"re(openat\([^,]+, "([^"]*)", ([A-Z_|]+))re");
  static const std::regex kPending(R"re(^\.(.+)\.[0-9]+-[0-9]+\.tmp$)re");
  struct Call {
    std::string name;
    bool pending, creates, writes;
  };
  std::vector<Call> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::smatch open, pending;
    if (!std::regex_search(line, open, kOpen) || line.find("= -1 ") != std::string::npos) continue;
    const std::string flags = open[2], base = fs::path(open[1].str()).filename().string();
    const bool isPending = std::regex_match(base, pending, kPending);
    calls.push_back({isPending ? pending[1].str() : base, isPending, flags.find("O_CREAT") != std::string::npos,
                     flags.find("O_WRONLY") != std::string::npos || flags.find("O_RDWR") != std::string::npos});
  }
  std::map<std::string, Opens> outputs;
  for (const Call& call : calls)
    if (call.creates) ++outputs[call.name].created;
  for (const Call& call : calls) {
    const auto output = outputs.find(call.name);
    if (output == outputs.end() || call.creates) continue;
    if (call.pending) ++output->second.reopened;
    else if (call.writes) ++output->second.rewritten;
  }
  return outputs;
}

class OutputOpens : public ::testing::Test {
 protected:
  void SetUp() override {
    strace_ = Strace();
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed (tools/ensure-deps.sh installs it)";
    if (Traced({"--version"}).status != 0 || !traced_) GTEST_SKIP() << "strace cannot trace here";
    ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
  }

  // The run under strace; the status is the program's own.
  CartpakResult Traced(const Args& args) {
    const std::string log = logDir.Path("strace.log");
    CartpakOptions options;
    options.firstWord = "strace";
    Args words = {"-f", "-qq", "-s", "4096", "-e", "trace=openat", "-o", log, CartpakBinary()};
    words.insert(words.end(), args.begin(), args.end());
    const CartpakResult run = RunProgram(strace_.c_str(), dir.path(), words, options);
    std::ifstream in(log);
    traced_ = std::string(std::istreambuf_iterator<char>(in), {}).find("openat(") != std::string::npos;
    opens = CountOpens(log);
    fs::remove(log);
    return run;
  }

  // Created once, side files never rewritten, the image's pending file
  // reopened at most `imageReopens` times.
  void ExpectOpenedOnce(const char* mode, const std::vector<std::string>& expected, int imageReopens) {
    for (const std::string& name : expected) EXPECT_TRUE(opens.count(name)) << mode << ": " << name << " not made";
    for (const auto& [name, counted] : opens) {
      EXPECT_EQ(counted.created, 1) << mode << ": " << name;
      EXPECT_LE(counted.reopened, name == kImage ? imageReopens : 0) << mode << ": " << name;
      if (name != kImage) {
        EXPECT_EQ(counted.rewritten, 0) << mode << ": " << name;
      }
    }
  }

  std::string strace_;
  bool traced_ = false;  // the log shows the calls
  TempDir dir, logDir;
  std::map<std::string, Opens> opens;
};

TEST_F(OutputOpens, EveryModeCreatesEachOutputOnceAndReopensTheImageAtMostOnce) {
  const CartpakResult build = Traced({"title.rsf"});
  ASSERT_EQ(build.status, 0) << build.err;
  ExpectOpenedOnce("build", {"title.zlf", kImage}, 1);
  EXPECT_GE(opens.size(), 4u) << "the header and the name table are outputs too";

  const CartpakResult list = Traced({"-l", "title.rsf", "title.zlf"});
  ASSERT_EQ(list.status, 0) << list.err;
  ExpectOpenedOnce("-l", {"title.zlf"}, 0);
  EXPECT_FALSE(opens.count(kImage));

  const CartpakResult image = Traced({"-r", "title.zlf"});
  ASSERT_EQ(image.status, 0) << image.err;
  ExpectOpenedOnce("-r", {kImage}, 1);
  EXPECT_EQ(opens.size(), 1u);

  // The file replaced by its own bytes: a source of exactly its size.
  const CartpakResult modify = Traced({"-m", kImage, "/data/levels/level2.dat", "files/data/levels/level2.dat"});
  ASSERT_EQ(modify.status, 0) << modify.err;
  ExpectOpenedOnce("-m", {kImage}, 1);
  EXPECT_EQ(opens.size(), 1u);
}

}  // namespace
