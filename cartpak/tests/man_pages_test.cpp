// Each program's manual page lists exactly the options its --help shows (the
// program's option table), and its synopsis names no option the table lacks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using Forms = std::set<std::string>;

std::string Output(const std::string& command) {
  std::string text;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// The forms at the start of --help's option lines: "  -t, --type TYPE",
// "      --pad", "  -DNAME=VALUE".
Forms HelpForms(const std::string& help) {
  static const std::regex kLine(R"(^  (?:-([A-Za-z0-9]))?(?:, )?(?:\s*--([a-z0-9-]+))?)");
  Forms forms;
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = help.substr(start, end - start);
    std::smatch match;
    if (line.rfind("  -", 0) != 0 && line.rfind("      --", 0) != 0) continue;
    if (!std::regex_search(line, match, kLine)) continue;
    if (match[1].matched) forms.insert("-" + match[1].str());
    if (match[2].matched) forms.insert("--" + match[2].str());
  }
  return forms;
}

// The option forms in a roff text: "\-x" (one letter: "\-Wall" is -W) and
// "\-\-name".
Forms RoffForms(const std::string& roff) {
  static const std::regex kForm(R"(\\-\\-([a-z0-9]+(?:\\-[a-z0-9]+)*)|\\-([A-Za-z0-9]))");
  Forms forms;
  for (auto it = std::sregex_iterator(roff.begin(), roff.end(), kForm); it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) forms.insert("--" + std::regex_replace((*it)[1].str(), std::regex(R"(\\-)"), "-"));
    if ((*it)[2].matched) forms.insert("-" + (*it)[2].str());
  }
  return forms;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The heads of the page's tagged paragraphs (the line after each ".TP")
// that name an option, and the SYNOPSIS section.
struct Page {
  std::string items;
  std::string synopsis;
};

Page ReadPage(const std::string& name) {
  const std::string roff = ReadFile(fs::path(PROJECT_SOURCE_DIR) / "docs" / "man" / (name + ".1"));
  Page page;
  std::size_t start = 0;
  std::string previous, section;
  for (std::size_t end; (end = roff.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = roff.substr(start, end - start);
    if (line.rfind(".SH ", 0) == 0) section = line.substr(4);
    if (previous == ".TP" && line.find("\\-") != std::string::npos && line.find("\\-") < 6) page.items += line + "\n";
    if (section == "SYNOPSIS") page.synopsis += line + "\n";
    previous = line;
  }
  return page;
}

TEST(ManPages, ListTheOptionsOfTheProgramsTables) {
  const std::pair<const char*, const char*> programs[] = {
      {"cartpak", CARTPAK_BINARY}, {"cartinfo", CARTINFO_BINARY}, {"cartdeps", CARTDEPS_BINARY},
      {"orbimconv", ORBIMCONV_BINARY}};
  for (const auto& [name, binary] : programs) {
    const Forms table = HelpForms(Output(std::string(binary) + " --help"));
    ASSERT_GT(table.size(), 3u) << name;
    const Page page = ReadPage(name);
    EXPECT_EQ(RoffForms(page.items), table) << "the options of docs/man/" << name << ".1";
    for (const std::string& form : RoffForms(page.synopsis))
      EXPECT_TRUE(table.count(form)) << name << " synopsis names " << form;
  }
}

}  // namespace
