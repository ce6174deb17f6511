// Every error, warning and note that cartpak's sources can print has a row in
// the message table of docs/spec-file.md, found by its first words.
//
// The messages are collected from the sources themselves, so a new message
// without a row fails here.  A message is
//   - the format given to error(), warning(), SpecReport(), message(),
//     fatal() or printf() (after the sink, where one is given): a literal, a
//     named constant, or the argument of a "%s" format;
//   - a named constant handed to a function of the same file that prints one
//     of those (a helper such as CodeField or Fail);
//   - a line of a framed image check ("!!!! ...").
// A message is shown by its first line, without the "!!!!" frame, with every
// printf conversion written as "…"; a table row names it by a backquoted
// beginning of that text (at least three words, or the whole text).  One row
// may hold several such beginnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Token {
  enum Kind { kName, kString, kPunct } kind;
  std::string text;  // a string token holds its value, adjacent literals joined
};

char Unescape(char c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return '\0';
    default: return c;
  }
}

// C++ tokens, without comments and preprocessor lines; good enough for finding
// calls and constants (flex and bison sources included).
std::vector<Token> Tokens(const std::string& s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < s.size()) {
    const char c = s[i];
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i);
      if (i != std::string::npos) i += 2;
    } else if (c == '#' && (tokens.empty() || i == 0 || s[i - 1] == '\n')) {
      i = s.find('\n', i);
    } else if (c == '"' || c == '\'') {
      std::string value;
      for (++i; i < s.size() && s[i] != c; ++i) value += s[i] == '\\' ? Unescape(s[++i]) : s[i];
      ++i;
      if (c == '\'') continue;
      if (!tokens.empty() && tokens.back().kind == Token::kString)
        tokens.back().text += value;
      else
        tokens.push_back({Token::kString, value});
    } else if (isName(c)) {
      std::size_t end = i;
      while (end < s.size() && isName(s[end])) ++end;
      tokens.push_back({Token::kName, s.substr(i, end - i)});
      i = end;
    } else {
      if (!std::isspace(static_cast<unsigned char>(c))) tokens.push_back({Token::kPunct, std::string(1, c)});
      ++i;
    }
    if (i == std::string::npos) break;
  }
  return tokens;
}

using Constants = std::map<std::string, std::string>;

// kName = "text";  and  kName[] = "text";
Constants StringConstants(const std::vector<Token>& t) {
  Constants constants;
  for (std::size_t i = 0; i + 3 < t.size(); ++i) {
    if (t[i].kind != Token::kName || t[i].text.size() < 2 || t[i].text[0] != 'k') continue;
    std::size_t at = i + 1;
    if (t[at].text == "[" && t[at + 1].text == "]") at += 2;
    if (at + 2 < t.size() && t[at].text == "=" && t[at + 1].kind == Token::kString && t[at + 2].text == ";")
      constants[t[i].text] = t[at + 1].text;
  }
  return constants;
}

// The arguments of the call whose "(" is at `open`, each as its tokens.
std::vector<std::vector<Token>> Arguments(const std::vector<Token>& t, std::size_t open) {
  std::vector<std::vector<Token>> args(1);
  int depth = 0;
  for (std::size_t i = open; i < t.size(); ++i) {
    const std::string& p = t[i].text;
    if (t[i].kind == Token::kPunct && (p == "(" || p == "{" || p == "[")) {
      if (depth++ == 0) continue;
    } else if (t[i].kind == Token::kPunct && (p == ")" || p == "}" || p == "]")) {
      if (--depth == 0) break;
    } else if (depth == 1 && p == ",") {
      args.emplace_back();
      continue;
    }
    args.back().push_back(t[i]);
  }
  return args;
}

const std::set<std::string> kPrinters = {"error", "systemError", "warning", "SpecReport", "message", "fatal", "printf"};

const std::set<std::string> kStatements = {"if", "for", "while", "switch", "catch", "return"};

// Functions of the file whose body calls a printer: their constant arguments
// are messages too.
std::set<std::string> Forwarders(const std::vector<Token>& t) {
  std::set<std::string> names;
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind != Token::kName || t[i + 1].text != "(" || kStatements.count(t[i].text)) continue;
    std::size_t close = i + 1;
    for (int depth = 0; close < t.size(); ++close) {
      if (t[close].text == "(") ++depth;
      if (t[close].text == ")" && --depth == 0) break;
    }
    std::size_t body = close + 1;
    if (body < t.size() && t[body].text == "const") ++body;
    if (body >= t.size() || t[body].text != "{") continue;
    int depth = 0;
    for (std::size_t j = body; j < t.size(); ++j) {
      if (t[j].text == "{") ++depth;
      if (t[j].text == "}" && --depth == 0) break;
      if (t[j].kind == Token::kName && kPrinters.count(t[j].text) && j + 1 < t.size() && t[j + 1].text == "(")
        names.insert(t[i].text);
    }
  }
  return names;
}

// 1 when the call's first argument is the sink its message goes to (`diag`,
// `run.diag`, `c.diag`), else 0.
std::size_t SinkArguments(const std::vector<std::vector<Token>>& args) {
  if (args.empty() || args[0].empty()) return 0;
  for (const Token& token : args[0])
    if (token.kind == Token::kString) return 0;
  for (const Token& token : args[0])
    if (token.kind == Token::kName && token.text.find("diag") != std::string::npos)
      return 1;
  return 0;
}

struct Source {
  std::string path;
  std::vector<Token> tokens;
  Constants constants;
};

// Messages of one source, each with the place it was found.
void CollectMessages(const Source& source, const Constants& shared, std::map<std::string, std::string>& found) {
  auto constant = [&](const std::string& name, std::string& text) {
    auto it = source.constants.find(name);
    if (it == source.constants.end()) it = shared.find(name);
    if (it == shared.end()) return false;
    text = it->second;
    return true;
  };
  auto add = [&](const std::string& text) { found.emplace(text, source.path); };
  auto addFrom = [&](const std::vector<Token>& arg, bool literals) {
    std::string text;
    for (const Token& token : arg) {
      if (token.kind == Token::kString && literals) add(token.text);
      if (token.kind == Token::kName && constant(token.text, text)) add(text);
    }
  };
  const std::vector<Token>& t = source.tokens;
  const std::set<std::string> forwarders = Forwarders(t);
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (t[i].kind == Token::kString && t[i].text.rfind("!!!!", 0) == 0) add(t[i].text);
    if (t[i].kind != Token::kName || t[i + 1].text != "(") continue;
    if (i > 0 && (t[i - 1].text == "." || t[i - 1].text == ">") && !forwarders.count(t[i].text)) continue;
    std::vector<std::vector<Token>> args = Arguments(t, i + 1);
    if (kPrinters.count(t[i].text)) {
      // fatal() takes its status first, SpecReport() the place it reports at.
      std::size_t format = SinkArguments(args) + (t[i].text == "fatal" || t[i].text == "SpecReport" ? 1 : 0);
      if (format >= args.size()) continue;
      const std::vector<Token>& f = args[format];
      const bool passOn = f.size() == 1 && f[0].kind == Token::kString && f[0].text == "%s";
      addFrom(passOn && format + 1 < args.size() ? args[format + 1] : f, true);
    } else if (forwarders.count(t[i].text)) {
      for (const auto& arg : args) addFrom(arg, false);
    }
  }
}

// First line, frame and blanks removed, conversions as "…".
std::string Shown(const std::string& message) {
  static const std::regex conversion("%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z|j|t|L)?[diouxXcsp]");
  std::string text = message;
  std::size_t start = text.find_first_not_of("\n");
  text = start == std::string::npos ? "" : text.substr(start);
  text = text.substr(0, text.find('\n'));
  if (text.rfind("!!!!", 0) == 0) text = text.substr(4);
  text = std::regex_replace(text, conversion, "…");
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

int Words(const std::string& text) {
  int words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\t';
    if (!blank && !inWord) ++words;
    inWord = !blank;
  }
  return words;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The backquoted beginnings in the first cell of each row of the message table.
std::vector<std::string> RowKeys(const std::string& guide) {
  std::vector<std::string> keys;
  const std::size_t table = guide.find("\n## Messages");
  std::size_t at = table;
  while (at != std::string::npos && (at = guide.find("\n| `", at)) != std::string::npos) {
    ++at;
    const std::size_t cellEnd = guide.find(" | ", at);
    const std::string cell = guide.substr(at, cellEnd - at);
    for (std::size_t q = cell.find('`'); q != std::string::npos; q = cell.find('`', q)) {
      const std::size_t end = cell.find('`', q + 1);
      if (end == std::string::npos) break;
      keys.push_back(cell.substr(q + 1, end - q - 1));
      q = end + 1;
    }
  }
  return keys;
}

// A flex source without its rules section, whose patterns are no C++; the
// code around it (and so every message of the scanner) stays.
std::string WithoutScannerRules(const std::string& text) {
  const std::size_t first = text.find("\n%%\n");
  const std::size_t second = first == std::string::npos ? first : text.find("\n%%\n", first + 1);
  return second == std::string::npos ? text : text.substr(0, first) + text.substr(second + 3);
}

// A folder of another program than cartpak (one with a main.cpp of its own
// beside cartpak's driver), or of the tests or the settings generator.
bool OtherThanCartpak(const fs::path& dir) {
  const std::string name = dir.filename().string();
  if (name == "tests" || name == "settings") return true;
  return name != "driver" && fs::exists(dir / "main.cpp");
}

// cartpak's own sources wherever the layers put them.
std::vector<Source> CartpakSources() {
  std::vector<Source> sources;
  const fs::path root = fs::path(PROJECT_SOURCE_DIR) / "cartpak";
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && OtherThanCartpak(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".l" && ext != ".y")) continue;
    std::string text = ReadFile(it->path());
    if (ext == ".l") text = WithoutScannerRules(text);
    Source source{fs::relative(it->path(), root).string(), Tokens(text), {}};
    source.constants = StringConstants(source.tokens);
    sources.push_back(std::move(source));
  }
  return sources;
}

std::map<std::string, std::string> CartpakMessages() {
  const std::vector<Source> sources = CartpakSources();
  Constants shared;
  for (const Source& source : sources)
    if (source.path.size() > 2 && source.path.substr(source.path.size() - 2) == ".h")
      shared.insert(source.constants.begin(), source.constants.end());
  std::map<std::string, std::string> found;
  for (const Source& source : sources) CollectMessages(source, shared, found);
  std::map<std::string, std::string> shown;
  for (const auto& [text, path] : found) {
    const std::string s = Shown(text);
    const bool words = std::any_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
    if (words) shown.emplace(s, path);
  }
  return shown;
}

bool Covered(const std::string& shown, const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    if (shown.rfind(key, 0) != 0) continue;
    if (key == shown || Words(key) >= 3) return true;
  }
  return false;
}

// The collection itself works: messages of several kinds are found.
TEST(MessageTable, CollectsTheMessagesOfTheSources) {
  const auto messages = CartpakMessages();
  for (const char* known : {"Can't read '…'", "Syntax error", "ZEB-Ltd. area not exist.",
                            "GameCode '…' shuold consist of … characters.",
                            "ROM IMAGE size (…bytes) exceeds 'RomSize' (…bytes)",
                            "File size (…) is rounded up to 32K"})
    EXPECT_TRUE(messages.count(known)) << known;
}

TEST(MessageTable, EveryMessageHasARowInTheGuide) {
  const std::string guide = ReadFile(fs::path(PROJECT_SOURCE_DIR) / "docs" / "spec-file.md");
  ASSERT_NE(guide.find("\n## Messages"), std::string::npos);
  const std::vector<std::string> keys = RowKeys(guide);
  for (const auto& [shown, path] : CartpakMessages())
    EXPECT_TRUE(Covered(shown, keys)) << "no row in docs/spec-file.md for \"" << shown << "\" (" << path << ")";
}

}  // namespace
