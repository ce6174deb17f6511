// A run's define table, value files, $(NAME) expansion and the platform selection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "base/defines.h"
#include "base/messages.h"
#include "base/run_settings.h"
#include "tests/temp_dir.h"

namespace {

class Defines : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    unsetenv("TARGET_PLATFORM");
    unsetenv("CARTPAK_TEST_ENV");
  }
  CapturedDiagnostics diag;  // the trace switch is off: defining prints nothing
};

TEST_F(Defines, TableLookup) {
  struct Case {
    std::vector<const char*> texts;
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"A=1", "A=2"}, "A", "2"},        // the newest definition wins
      {{"A=1", "B=2"}, "A", "1"},
      {{"A"}, "A", ""},                  // no "=": empty value
      {{"A=B=C"}, "A", "B=C"},           // split at the first "="
      {{"=x"}, "", std::nullopt},        // an empty name defines nothing
      {{""}, "", std::nullopt},
      {{"a=1"}, "A", std::nullopt},      // names are case-sensitive
      {{" A=1"}, " A", "1"},             // no trimming
  };
  for (const Case& c : cases) {
    DefineTable defines;
    for (const char* text : c.texts) defines.Define(diag, text);
    EXPECT_EQ(defines.Lookup(c.name), c.value) << c.texts.front();
  }
}

TEST_F(Defines, EnvironmentIsTheFallback) {
  setenv("CARTPAK_TEST_ENV", "from-env", 1);
  DefineTable defines;
  EXPECT_EQ(defines.Lookup("CARTPAK_TEST_ENV"), "from-env");
  defines.Define(diag, "CARTPAK_TEST_ENV=from-define");
  EXPECT_EQ(defines.Lookup("CARTPAK_TEST_ENV"), "from-define");
}

TEST_F(Defines, Expansion) {
  DefineTable defines;
  for (const char* text : {"F=dir/sub/name.ext", "N=name", "H=dir/.profile", "P=dir/..", "W=C:\\x\\y.z", "R=$(F)"})
    defines.Define(diag, text);
  const std::pair<const char*, const char*> cases[] = {
      {"$(F)", "dir/sub/name.ext"},
      {"$(F:h)", "dir/sub/"},
      {"$(F:t)", "name.ext"},
      {"$(F:r)", "dir/sub/name"},
      {"$(F:e)", "ext"},
      {"$(F:x)", "dir/sub/name.ext"},
      {"$(N:e)", ""},
      {"$(N:r)", "name"},
      {"$(N:h)", ""},
      {"$(H:e)", "profile"},             // a leading period is the dot
      {"$(H:r)", "dir/"},
      {"$(P:e)", ""},                    // ".." has no dot
      {"$(W:h)", "C:\\x\\"},
      {"$(W:r)", "C:\\x\\y"},
      {"a $(N) b $(F:t)", "a name b name.ext"},
      {"$(R)", "$(F)"},                  // expansions are not expanded again
      {"$(UNDEFINED)x", "x"},
      {"$(UNDEFINED)", ""},
      {"$(:h)", ""},                     // too short for a modifier: the name ":h"
      {"abc$(N", "abc$(N"},              // never closed: copied unchanged
      {"$(N $(N)", ""},                  // the first ")" closes: name "N $(N"
      {"$(N$(N))", ")"},
      {"$N (N) $", "$N (N) $"},
      {"", ""},
  };
  for (auto [text, expected] : cases) EXPECT_EQ(defines.Expand(text, 64), expected) << text;
}

// The result is counted as it grows: it may reach the limit, never pass it,
// whether by a reference or by a plain character.
TEST_F(Defines, ExpansionStopsAtItsLimit) {
  DefineTable defines;
  defines.Define(diag, "TEN=0123456789");
  struct Case {
    const char* text;
    std::size_t limit;
    std::optional<std::string> expected;
  } cases[] = {
      {"$(TEN)$(TEN)", 20, "01234567890123456789"},
      {"$(TEN)$(TEN)", 19, std::nullopt},
      {"$(TEN)x", 10, std::nullopt},
      {"x$(TEN)", 10, std::nullopt},
      {"$(TEN:e)$(UNDEFINED)", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(defines.Expand(c.text, c.limit), c.expected) << c.text << " " << c.limit;
}

TEST_F(Defines, ValueFileLinesOfAnyLengthAndLineEnd) {
  TempDir dir;
  const std::string longValue(5000, 'v');
  dir.Write("lf.txt", "A=1\nB=two words\n\nC=" + longValue + "\nD=last");
  dir.Write("crlf.txt", "A=1\r\nB=two words\r\n\r\nC=" + longValue + "\r\nD=last\r\n");
  for (const char* file : {"lf.txt", "crlf.txt"}) {
    DefineTable defines;
    ASSERT_TRUE(defines.ReadValueFile(diag, dir.Path(file).c_str()));
    EXPECT_EQ(defines.Lookup("A"), "1") << file;
    EXPECT_EQ(defines.Lookup("B"), "two words") << file;
    EXPECT_EQ(defines.Lookup("C"), longValue) << file;
    EXPECT_EQ(defines.Lookup("D"), "last") << file;
  }
}

// The message names the file and, on a line of its own, the system's reason.
TEST_F(Defines, UnreadableValueFile) {
  TempDir dir;
  const std::pair<std::string, const char*> cases[] = {
      {"no-such-values.txt", "No such file or directory"},
      {dir.path(), "Is a directory"},
  };
  for (const auto& [path, reason] : cases) {
    CapturedDiagnostics diag;
    EXPECT_FALSE(DefineTable().ReadValueFile(diag, path.c_str()));
    EXPECT_EQ(diag.Text(), "Cannot open file \"" + path + "\".\ncartpak: " + path + ": " + reason + "\n");
  }
}

TEST_F(Defines, PlatformSelection) {
  struct Case {
    const char* define;       // -D text, or nullptr
    const char* environment;  // TARGET_PLATFORM in the environment, or nullptr
    bool ok;
    unsigned char code;
    const char* messages;
  };
  const Case cases[] = {
      {nullptr, nullptr, true, 3, ""},
      {"TARGET_PLATFORM=ZEB-HYB", nullptr, true, 2, ""},
      {nullptr, "ZEB-HYB", true, 2, ""},
      {"TARGET_PLATFORM=ZEB-LTD", "ZEB-HYB", true, 3, ""},
      {"TARGET_PLATFORM=zeb-ltd", nullptr, false, 0,
       "Error: Error define value : TARGET_PLATFORM=zeb-ltd\n\n"},
      {"TARGET_PLATFORM", nullptr, false, 0, "Error: Error define value : TARGET_PLATFORM=\n\n"},
  };
  for (const Case& c : cases) {
    Clear();
    DefineTable defines;
    if (c.define) defines.Define(diag, c.define);
    if (c.environment) setenv("TARGET_PLATFORM", c.environment, 1);
    CapturedDiagnostics messages;
    PlatformRecord platform;
    EXPECT_EQ(SelectPlatform(messages, defines, platform), c.ok);
    EXPECT_EQ(messages.Text(), c.messages);
    EXPECT_EQ(platform.code, c.code);
    EXPECT_EQ(platform.signatureEnabled, c.ok ? 1 : 0);
  }
}

}  // namespace
