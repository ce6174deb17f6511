// Nothing of a run may live at namespace scope: a run's state travels in its
// context and in the values its steps return, so that two runs can share a
// process.  This test reads every source of cartpak and of the pending-output
// library it links (test code aside) and names each mutable variable declared
// at namespace scope, save the one named below: the signal-cleanup registry,
// which must be process-wide.  Any other fails the test.
//
// The reader is a small scanner, not a compiler: it strips comments, strings
// and preprocessor lines, follows braces (namespace bodies are read, type and
// function bodies and initializers are skipped), and looks at each statement
// that ends at namespace scope.  Immutable ones (constexpr, const objects,
// const pointers to const) and declarations of functions, types and aliases
// pass.  Function-local statics are not namespace scope and are not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Process-wide by design: the registry that lets a signal or an exit remove
// every pending file of the process (outputs/signal_cleanup.cpp).
const std::set<std::string> kSignalCleanupRegistry = {"gSignalCleanupRegistry"};

// A source with comments, strings, characters and preprocessor lines
// blanked out (line breaks kept, so line numbers hold).
std::string Stripped(const std::string& text) {
  std::string out = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  bool lineStart = true;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
    const bool newline = c == '\n';
    switch (state) {
      case kCode:
        if (lineStart && c == '#') state = kLine;
        else if (c == '/' && next == '/') state = kLine;
        else if (c == '/' && next == '*') state = kBlock;
        else if (c == '"') state = kString;
        else if (c == '\'') state = kChar;
        if (state != kCode && state != kString && state != kChar) out[i] = ' ';
        break;
      case kLine:
        if (newline && !(i > 0 && text[i - 1] == '\\')) state = kCode;
        else out[i] = ' ';
        break;
      case kBlock:
        if (c == '*' && next == '/') out[i] = out[i + 1] = ' ', ++i, state = kCode;
        else if (!newline) out[i] = ' ';
        break;
      case kString:
      case kChar:
        if (c == '\\' && next != '\0') out[i] = ' ', out[i + 1] = next == '\n' ? '\n' : ' ', ++i;
        else if (c == (state == kString ? '"' : '\'')) state = kCode;
        else if (!newline) out[i] = ' ';
        break;
    }
    if (newline) lineStart = true;
    else if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
  }
  return out;
}

// Of a flex or bison file, only its C++ code: the "%{ %}", "%top{ }" and
// "%code { }" blocks and what follows the second "%%"; the rest is blanked.
std::string GeneratorCode(const std::string& text) {
  std::string out(text.size(), ' ');
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') out[i] = '\n';
  auto keep = [&](std::size_t from, std::size_t to) { out.replace(from, to - from, text, from, to - from); };
  std::size_t sections = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lineStart = i == 0 || text[i - 1] == '\n';
    if (!lineStart || text[i] != '%') continue;
    if (text.compare(i, 2, "%%") == 0 && ++sections == 2) return keep(i + 2, text.size()), out;
    if (text.compare(i, 2, "%{") == 0) {
      const std::size_t end = text.find("\n%}", i);
      if (end == std::string::npos) break;
      keep(i + 2, end);
      i = end;
    } else if (text.compare(i, 4, "%top") == 0 || text.compare(i, 5, "%code") == 0) {
      std::size_t open = text.find('{', i), depth = 0, j = open;
      for (; j < text.size(); ++j) {
        if (text[j] == '{') ++depth;
        if (text[j] == '}' && --depth == 0) break;
      }
      if (open == std::string::npos || j >= text.size()) break;
      keep(open + 1, j);
      i = j;
    }
  }
  return out;
}

std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\n\r") - first + 1);
}

std::string Collapsed(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return Trimmed(out);
}

bool StartsWithWord(const std::string& s, const std::string& word) {
  return s.compare(0, word.size(), word) == 0 &&
         (s.size() == word.size() || !(std::isalnum(static_cast<unsigned char>(s[word.size()])) || s[word.size()] == '_'));
}

// The statement without leading attributes and storage words.
std::string WithoutSpecifiers(std::string s) {
  static const char* const kWords[] = {"static", "inline", "extern", "thread_local", "constinit", "[[maybe_unused]]"};
  for (bool again = true; again;) {
    again = false;
    s = Trimmed(s);
    for (const char* word : kWords)
      if (StartsWithWord(s, word)) s = s.substr(std::string(word).size()), again = true;
  }
  return s;
}

// The content of the first parenthesis group at depth 0, or npos.
bool FirstParens(const std::string& s, std::string& inside, std::size_t& at) {
  at = s.find('(');
  if (at == std::string::npos) return false;
  int depth = 0;
  for (std::size_t i = at; i < s.size(); ++i) {
    if (s[i] == '(') ++depth;
    if (s[i] == ')' && --depth == 0) return inside = s.substr(at + 1, i - at - 1), true;
  }
  return false;
}

// A parameter list rather than constructor arguments: empty, or naming types.
bool LooksLikeParameters(const std::string& inside) {
  static const std::regex kTypeish(
      R"((^|[^\w])(const|unsigned|signed|int|char|bool|void|double|float|long|short|auto|std|size_t)([^\w]|$)|[&*:]|\.\.\.|\w+\s+\w+)");
  return Trimmed(inside).empty() || std::regex_search(inside, kTypeish);
}

// The variable's name: the last identifier before its initializer or array bound.
std::string DeclaredName(const std::string& s) {
  std::size_t end = s.size();
  for (std::size_t depth = 0, i = 0; i < s.size(); ++i) {
    if (s[i] == '<' || s[i] == '(') ++depth;
    if ((s[i] == '>' || s[i] == ')') && depth > 0) --depth;
    if (depth == 0 && (s[i] == '=' || s[i] == '{' || s[i] == '[' || s[i] == '(')) {
      end = i;
      break;
    }
  }
  static const std::regex kLastWord(R"((\w+)\s*$)");
  std::smatch match;
  const std::string head = s.substr(0, end);
  return std::regex_search(head, match, kLastWord) ? match[1].str() : head;
}

// The name of the mutable variable a namespace-scope statement declares, or "".
std::string MutableVariable(const std::string& statement) {
  const std::string s = WithoutSpecifiers(Collapsed(statement));
  static const char* const kNotVariables[] = {"using", "typedef", "template", "friend", "static_assert",
                                              "namespace", "asm", "constexpr", "consteval", "extern \"C\""};
  static const char* const kTypeWords[] = {"struct", "class", "union", "enum"};
  if (s.empty()) return "";
  for (const char* word : kTypeWords) {
    if (!StartsWithWord(s, word)) continue;
    // A type, and a variable only when a declarator follows its body.
    const std::size_t body = s.rfind("{}");
    const std::string declarator = body == std::string::npos ? "" : Trimmed(s.substr(body + 2));
    return declarator.empty() || StartsWithWord(declarator, "const") ? "" : DeclaredName(declarator);
  }
  for (const char* word : kNotVariables)
    if (StartsWithWord(s, word)) return "";
  std::string inside;
  std::size_t parens = 0;
  const std::size_t equals = s.find('=');
  if (FirstParens(s, inside, parens) && (equals == std::string::npos || parens < equals) &&
      LooksLikeParameters(inside))
    return "";  // a function
  const std::string beforeValue = s.substr(0, std::min(equals, s.find('{')));
  const bool constObject = StartsWithWord(s, "const") || beforeValue.find(" const ") != std::string::npos;
  const bool pointerToConst = std::regex_search(beforeValue, std::regex(R"(\*\s*\w+\s*(\[|$))"));
  if (constObject && !pointerToConst) return "";
  return DeclaredName(s);
}

struct Found {
  int line;
  std::string name;
};

// Every mutable namespace-scope variable of one source text.
std::vector<Found> NamespaceVariables(const std::string& source) {
  const std::string text = Stripped(source);
  std::vector<Found> found;
  std::string statement;
  int statementLine = 1, line = 1, parens = 0;
  auto finish = [&] {
    const std::string name = MutableVariable(statement);
    if (!name.empty()) found.push_back({statementLine, name});
    statement.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (Trimmed(statement).empty()) statementLine = line;
    if (c == '\n') ++line;
    if (c == '(') ++parens;
    if (c == ')') --parens;
    if (c == ';' && parens == 0) {
      finish();
      continue;
    }
    if (c == '}' && parens == 0) {  // the end of a namespace body
      statement.clear();
      continue;
    }
    if (c != '{') {
      statement += c;
      continue;
    }
    const std::string head = WithoutSpecifiers(Collapsed(statement));
    if (parens == 0 && (StartsWithWord(head, "namespace") || StartsWithWord(head, "extern \"C\""))) {
      statement.clear();  // its body is read statement by statement
      continue;
    }
    // A type body, a function body or an initializer: skipped whole.
    int depth = 0;
    std::size_t j = i;
    for (; j < text.size(); ++j) {
      if (text[j] == '\n') ++line;
      if (text[j] == '{') ++depth;
      if (text[j] == '}' && --depth == 0) break;
    }
    const bool function = parens == 0 && !StartsWithWord(head, "struct") && !StartsWithWord(head, "class") &&
                          !StartsWithWord(head, "union") && !StartsWithWord(head, "enum") &&
                          std::regex_search(head, std::regex(R"(\)\s*(const|noexcept|override|final|->.*)?\s*$)"));
    if (function) {
      statement.clear();
    } else {
      statement += " {} ";
    }
    i = j;
  }
  return found;
}

bool IsSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".h" || ext == ".cpp" || ext == ".l" || ext == ".y";
}

// Also collects in `seen` the registry names that were met.
std::vector<std::string> Violations(const fs::path& root, std::set<std::string>& seen) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    const bool testCode = relative.rfind("tests/", 0) == 0 || relative.find("/tests/") != std::string::npos;
    if (entry.is_regular_file() && IsSource(entry.path()) && !testCode) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> violations;
  for (const fs::path& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string ext = file.extension().string();
    const std::string source = ext == ".l" || ext == ".y" ? GeneratorCode(text.str()) : text.str();
    for (const Found& f : NamespaceVariables(source)) {
      if (kSignalCleanupRegistry.count(f.name)) {
        seen.insert(f.name);
        continue;
      }
      violations.push_back(root.filename().string() + "/" + fs::relative(file, root).string() + ":" + std::to_string(f.line) +
                           ": '" + f.name + "' is mutable at namespace scope");
    }
  }
  return violations;
}

std::vector<std::string> Names(const std::string& source) {
  std::vector<std::string> names;
  for (const Found& f : NamespaceVariables(source)) names.push_back(f.name);
  return names;
}

TEST(NamespaceState, TheScannerFindsMutableVariablesAndOnlyThem) {
  const struct {
    const char* source;
    std::vector<std::string> names;
  } cases[] = {
      {"int gCount;", {"gCount"}},
      {"static std::string gName = \"a;b\";", {"gName"}},
      {"namespace {\nthread_local Visitor gVisitor;\n}  // namespace", {"gVisitor"}},
      {"extern LayoutRecord gLayout;", {"gLayout"}},
      {"const char* gMessage = \"x\";", {"gMessage"}},
      {"std::vector<int> gList{1, 2};", {"gList"}},
      {"Table gTable[4];", {"gTable"}},
      {"struct Record { int a; } gRecord;", {"gRecord"}},
      {"const Registration kHook([] { gX = 0; });", {}},
      {"constexpr int kLimit = 4;\nconst char* const kNames[] = {\"a\"};", {}},
      {"static const std::set<std::string> kWords = {\"a\"};", {}},
      {"bool Step(const char* path);\nstd::string Name();\nvoid Run(int x, int y);", {}},
      {"bool error(const char* format, ...) __attribute__((format(printf, 1, 2)));", {}},
      {"int Count() {\n  static int calls = 0;\n  int local = 1;\n  return ++calls + local;\n}", {}},
      {"struct Cursor {\n  int offset = 0;\n  static int made;\n};", {}},
      {"namespace fs = std::filesystem;\nusing Bytes = std::vector<unsigned char>;\nenum class E { kA };", {}},
      {"// int gCommented;\n/* int gBlock; */\n#define LIMIT int gMacro;", {}},
      {"template <typename T>\nT Twice(T value) { return value + value; }", {}},
      {"auto Table() -> const int* { static int t[2]; return t; }", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.source), c.names) << c.source;
}

TEST(NamespaceState, OnlyTheGeneratorsCodeBlocksAreRead) {
  const std::string lexer =
      "%{\nint gLine;\n%}\n%option noyywrap\n%%\n<S>x { int y; }\n%%\nstatic int gAfter;\n";
  EXPECT_EQ(Names(GeneratorCode(lexer)), (std::vector<std::string>{"gLine", "gAfter"}));
  const std::string grammar = "%code {\nSpecModel* gModel;\n}\n%token tA\n%%\nrule : tA { gModel = 0; } ;\n%%\n";
  EXPECT_EQ(Names(GeneratorCode(grammar)), (std::vector<std::string>{"gModel"}));
}

TEST(NamespaceState, NoMutableVariableAtNamespaceScopeInCartpak) {
  std::set<std::string> seen;
  std::string all;
  for (const char* root : {CARTPAK_SOURCE_DIR, OUTPUTS_SOURCE_DIR})
    for (const std::string& v : Violations(root, seen)) all += v + "\n";
  EXPECT_EQ(all, "");
  for (const std::string& name : kSignalCleanupRegistry) EXPECT_TRUE(seen.count(name)) << name;
}

}  // namespace
