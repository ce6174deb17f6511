// The library entry (include/cartpak/cartpak.h) against the program: each
// mode run through cartpak::Run makes the files the program makes for the
// same command line, byte for byte, and reports what it would print.
#include <gtest/gtest.h>

#include <cartpak/cartpak.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_cartpak.h"
#include "title_builder.h"

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const std::string kSettingsDir = fs::path(CartpakBinary()).parent_path().string();

// A list file with its title directory and the host files' times masked:
// the two runs of a case work in two copies of one title.
std::string MaskedListFile(const std::string& text) {
  static const std::regex kTitle(R"(^T,"[^"]*")");
  static const std::regex kTime(R"(^(F,(?:[^,]*,){5}"[^"]*","[^"]*",)[0-9a-f]{8})");
  std::string masked;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    masked += std::regex_replace(std::regex_replace(line, kTitle, "T,<title>"), kTime, "$1<time>") + "\n";
  return masked;
}

// The files below a directory with their bytes, by relative name.
std::map<std::string, std::string> Snapshot(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), dir.path()).string();
    const std::string bytes = dir.Read(name);
    files[name] = entry.path().extension() == ".zlf" ? MaskedListFile(bytes) : bytes;
  }
  return files;
}

// The names of the files that differ or are in one snapshot only.
std::vector<std::string> Differences(const std::map<std::string, std::string>& a,
                                     const std::map<std::string, std::string>& b) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) names.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) names.push_back(name);
  return names;
}

cartpak::Request Request(cartpak::Mode mode) {
  cartpak::Request request;
  request.mode = mode;
  request.settingsDir = kSettingsDir;
  return request;
}

struct ModeCase {
  const char* name;
  Args words;                // the program's command line
  cartpak::Request request;  // the same run through the library
};

std::vector<ModeCase> ModeCases() {
  cartpak::Request build = Request(cartpak::Mode::kBuild);
  build.specFile = "title.rsf", build.romFile = "title.srl", build.listFile = "title.zlf";
  build.options.force = build.options.sizeShowsCapacity = true;
  cartpak::Request list = Request(cartpak::Mode::kList);
  list.specFile = "title.rsf", list.listFile = "game.zlf";
  list.defines = {"UNUSED=1"};
  cartpak::Request rebuild = Request(cartpak::Mode::kRebuild);
  rebuild.listFile = "title.zlf", rebuild.romFile = "again.srl";
  cartpak::Request modify = Request(cartpak::Mode::kModify);
  modify.romFile = "title.srl", modify.romPath = "/docs/readme.txt", modify.sourceFile = "readme.new";
  cartpak::Request missing = build;
  missing.specFile = "missing.rsf";
  cartpak::Request specAsRom = build;
  specAsRom.romFile = "title.rsf";
  return {
      {"build", {"-F", "-S", "title.rsf", "title.srl", "title.zlf"}, build},
      {"list", {"-DUNUSED=1", "-l", "title.rsf", "game.zlf"}, list},
      {"rebuild", {"-r", "title.zlf", "again.srl"}, rebuild},
      {"modify", {"-m", "title.srl", "/docs/readme.txt", "readme.new"}, modify},
      {"missing spec file", {"-F", "-S", "missing.rsf", "title.srl", "title.zlf"}, missing},
      {"spec file as ROM file", {"title.rsf", "title.rsf", "title.zlf"}, specAsRom},
  };
}

// A title built once by the program, so that -r and -m find their inputs.
void WriteBuiltTitle(const TempDir& dir) {
  ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
  dir.Write("readme.new", std::string(0x123, 'R'));
  ASSERT_EQ(RunCartpakBinary(dir.path(), {"title.rsf"}).status, 0);
}

TEST(LibraryEntry, EachModeMakesWhatTheProgramMakes) {
  for (const ModeCase& c : ModeCases()) {
    SCOPED_TRACE(c.name);
    TempDir programDir, libraryDir;
    WriteBuiltTitle(programDir);
    fs::remove_all(libraryDir.path());
    fs::copy(programDir.path(), libraryDir.path(), fs::copy_options::recursive);
    const CartpakResult program = RunCartpakBinary(programDir.path(), c.words);
    cartpak::Result library;
    {
      InDirectory in(libraryDir.path());
      library = cartpak::Run(c.request);
    }
    EXPECT_EQ(library.status, program.status);
    EXPECT_EQ(library.messages, program.err);
    EXPECT_EQ(Differences(Snapshot(libraryDir), Snapshot(programDir)), std::vector<std::string>{});
  }
}

TEST(LibraryEntry, ARequestTheProgramWouldNotRunIsRefused) {
  cartpak::Request modify = Request(cartpak::Mode::kModify);
  modify.romFile = "title.srl";
  cartpak::Request list = Request(cartpak::Mode::kList);
  list.specFile = "title.rsf";
  list.options.toolVersion = 3;
  const std::pair<cartpak::Request, const char*> cases[] = {
      {modify, "Error: the request names no ROM path\n"},
      {Request(cartpak::Mode::kRebuild), "Error: the request names no list file\n"},
      {list, "Error: the request's tool version 3 is neither 1 nor 2\n"},
  };
  for (const auto& [request, messages] : cases) {
    const cartpak::Result result = cartpak::Run(request);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.messages, messages);
  }
}

// The two titles of the runs in one process share one folder (the process's
// current directory is the folder of every run in it): the game-card and
// NAND titles read the same host files, and each run writes its side files
// into a folder of its own.
struct TitleRun {
  std::string spec, rom, list, sideDir;
};
const TitleRun kCardRun{"card.rsf", "card.srl", "card.zlf", "card_side"};
const TitleRun kNandRun{"nand.rsf", "nand.srl", "nand.zlf", "nand_side"};

void WriteBothTitles(const TempDir& dir) {
  ASSERT_TRUE(fixture::WriteTitle(fixture::GameCardTitle(), dir.path()));
  dir.Write(kCardRun.spec, fixture::SpecText(fixture::GameCardTitle()));
  dir.Write(kNandRun.spec, fixture::SpecText(fixture::NandTitle()));
  dir.MakeDir(kCardRun.sideDir);
  dir.MakeDir(kNandRun.sideDir);
}

cartpak::Request BuildRequest(const TitleRun& title) {
  cartpak::Request request = Request(cartpak::Mode::kBuild);
  request.specFile = title.spec, request.romFile = title.rom, request.listFile = title.list;
  request.options.sideDir = title.sideDir;
  request.threads = 2;
  return request;
}

// The image the program makes of a title, in a folder of its own.
std::string ProgramImage(const TitleRun& title) {
  TempDir dir;
  WriteBothTitles(dir);
  const CartpakResult run =
      RunCartpakBinary(dir.path(), {"--side-dir", title.sideDir, title.spec, title.rom, title.list});
  EXPECT_EQ(run.status, 0) << run.err;
  return dir.Read(title.rom);
}

TEST(LibraryEntry, TheSameTitleTwiceInOneProcessGivesTheSameBytes) {
  const std::string expected = ProgramImage(kCardRun);
  TempDir dir;
  WriteBothTitles(dir);
  InDirectory in(dir.path());
  // The second run asks for more threads than a run takes.
  for (const unsigned threads : {1u, 1000000u}) {
    SCOPED_TRACE(threads);
    cartpak::Request request = BuildRequest(kCardRun);
    request.threads = threads;
    const cartpak::Result result = cartpak::Run(request);
    ASSERT_EQ(result.status, 0) << result.messages;
    EXPECT_EQ(result.messages, "");
    EXPECT_TRUE(dir.Read(kCardRun.rom) == expected);
  }
}

TEST(LibraryEntry, TwoTitlesAtOnceOnTwoThreadsGiveTheProgramsImages) {
  const std::string card = ProgramImage(kCardRun), nand = ProgramImage(kNandRun);
  ASSERT_NE(card, nand);
  TempDir dir;
  WriteBothTitles(dir);
  InDirectory in(dir.path());
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    cartpak::Result cardResult, nandResult;
    std::thread cardThread([&] { cardResult = cartpak::Run(BuildRequest(kCardRun)); });
    std::thread nandThread([&] { nandResult = cartpak::Run(BuildRequest(kNandRun)); });
    cardThread.join();
    nandThread.join();
    EXPECT_EQ(cardResult.status, 0) << cardResult.messages;
    EXPECT_EQ(nandResult.status, 0) << nandResult.messages;
    EXPECT_TRUE(dir.Read(kCardRun.rom) == card);
    EXPECT_TRUE(dir.Read(kNandRun.rom) == nand);
  }
}

}  // namespace
