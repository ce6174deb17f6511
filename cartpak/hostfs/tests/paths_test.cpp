// The path algebra: normal form, joining, extensions and the program's paths.
#include <gtest/gtest.h>

#include "base/diagnostics.h"

#include <filesystem>
#include <functional>
#include <utility>
#include <string>

#include "base/run_settings.h"
#include "hostfs/paths.h"
#include "tests/temp_dir.h"

namespace {

// Runs the path functions on fixed inputs and compares what they return, often together with the
// messages they print. Messages go to a CapturedDiagnostics, and the checks rely on Take leaving
// nothing behind for the next one. Two tests build the expected path with NormalizePath and hold
// the joining functions to it; the tables pin the actual text of the normal form.
TEST(Paths, NormalizePath) {
  CapturedDiagnostics diag;
  struct Case {
    const char* path;
    bool resolve;
    const char* normal;
    const char* messages;
  };
  // The normal form is the drive, the root slash, a "." and then the components. In "a/../../b"
  // the first ".." cancels "a"; the second has nothing left to cancel and stays, since a relative
  // path may climb above its start. Below a root it may not, so "/.." drops it with a message.
  const Case cases[] = {
      {"a//b/./c", true, "./a/b/c", ""},
      {"/x/../y", true, "/./y", ""},
      {"/x/../y", false, "/./x/../y", ""},
      {"../../a", true, "./../../a", ""},
      {"a/../../b", true, "./../b", ""},
      {"../a/..", true, "./..", ""},
      {"/..", true, "/.", "Error: Can't go up directory, '..' Ignored. /..\n"},
      {"", true, ".", ""},
      {".", true, ".", ""},
      {"./", true, ".", ""},
      {"C:dir/x", true, "C:./dir/x", ""},
      {"C:/dir", true, "C:/./dir", ""},
      {"C:\\dir", true, "C:/./\\dir", ""},   // backslash roots but does not separate
      {"dir/C:/x", true, "/./dir/C:/x", ""},  // a colon before a slash roots the path
      {"/./usr/x", true, "/./usr/x", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizePath(diag, c.path, c.resolve), c.normal) << c.path;
    EXPECT_EQ(diag.Take(), c.messages) << c.path;
  }
}

TEST(Paths, MoreThan256ComponentsAreRefused) {
  CapturedDiagnostics diag;
  std::string path;
  for (int i = 0; i < 256; ++i) path += "d/";
  // The leading "./" is 2 characters and 256 one-letter names with a slash each are 512; the last
  // slash is dropped, which leaves 513.
  EXPECT_EQ(NormalizePath(diag, path.c_str(), true).size(), 2 + 256 * 2 - 1);
  // The limit is on the normal form: a component folded away by ".." is free.
  EXPECT_EQ(NormalizePath(diag, (path + "x/..").c_str(), true).size(), 2 + 256 * 2 - 1);
  EXPECT_EQ(diag.Take(), "");
  path += "d";
  EXPECT_EQ(NormalizePath(diag, path.c_str(), true), "");
  EXPECT_EQ(diag.Take(), "Error: Too many components (more than 256) in path " + path + "\n");
  EXPECT_EQ(GetSrcPath(diag, "root", path.c_str()), "");
  EXPECT_NE(diag.Take(), "");
}

// The paths of a directory's entries, joined once the directory's normal
// form is known, are GetSrcPath's, messages included, up to the component
// limit; a name holding a drive colon or a backslash is taken literally
// after the directory's normal form.
TEST(Paths, EntryPathsAreGetSrcPaths) {
  CapturedDiagnostics diag;
  std::string deep;
  // 255 names leave room for one more, so a plain entry of `deep` just reaches the limit, while
  // one of `deeper` is component 257 and refused.
  for (int i = 0; i < 255; ++i) deep += "d/";
  const std::string deeper = deep + "e";
  const char* dirs[] = {".", "data", "./a//b/", "/root/x", "C:dir", "C:/dir", "a/../..", "a\\b", deep.c_str(),
                        deeper.c_str()};
  const char* names[] = {"file.bin", "x", "C:y", "back\\slash", "second"};
  for (const char* dir : dirs) {
    // Shared by all names of one directory, as DirectoryList does over a listing, so a form kept
    // from an earlier name is tested too.
    std::string normalDir;
    for (const char* name : names) {
      const bool literal = std::string_view(name).find_first_of(":\\") != std::string_view::npos;
      // GetSrcPath would read "C:y" as a path with a drive, so for such names the expected text is
      // put together by hand: "data" and "C:y" give "./data/C:y".
      std::string expected = literal ? NormalizePath(diag, dir, true) : GetSrcPath(diag, dir, name);
      if (literal && !expected.empty()) expected += std::string("/") + name;
      // Taken before the call under test, so that messages from building the expectation do not
      // mix with its own.
      const std::string expectedMessages = diag.Take();
      EXPECT_EQ(GetEntrySrcPath(diag, dir, normalDir, name), expected) << dir << " + " << name;
      EXPECT_EQ(diag.Take(), expectedMessages) << dir << " + " << name;
    }
  }
}

// GetSrcPath and GetDestPath put a plain name after the directory's normal
// form as it stands; whatever the directory and the name, the result and the
// messages are those of normalizing the whole joined path.
TEST(Paths, JoinsAreTheNormalFormOfTheWholePath) {
  CapturedDiagnostics diag;
  auto literalSrc = [&diag](const char* dir, const char* name) {
    const std::string normalDir = NormalizePath(diag, dir, true);
    const std::string normalName = normalDir.empty() ? std::string() : NormalizePath(diag, name, true);
    // The joined path is normalized without resolving, which keeps a ".." that opens the name:
    // "root" and "../x" become "./root/./../x" and then "./root/../x".
    return normalName.empty() ? std::string() : NormalizePath(diag, (normalDir + "/" + normalName).c_str(), false);
  };
  // Here the raw text is joined first and resolved as one path, so ".." in the name climbs out of
  // the directory: "/data" and "../x" give "/./x".
  auto literalDest = [&diag](const char* dir, const char* name) {
    return NormalizePath(diag, (std::string(dir) + "/" + name).c_str(), true);
  };
  using Join = std::function<std::string(const char*, const char*)>;
  const std::pair<Join, Join> joins[] = {
      {[&diag](const char* dir, const char* name) { return GetSrcPath(diag, dir, name); }, literalSrc},
      {[&diag](const char* dir, const char* name) { return GetDestPath(diag, dir, name); }, literalDest}};
  std::string deep, deepName = "/x";
  for (int i = 0; i < 255; ++i) deep += "d/";
  // `deepName` has 256 components, one "x" and 255 times "y": below "." it just fits, below
  // "files" it makes 257 and is refused.
  for (int i = 0; i < 255; ++i) deepName += "/y";
  const std::string deeper = deep + "e";
  const char* dirs[] = {".", "files", "files/", "./a//b/", "/", "/root/x", "", "C:dir", "C:/dir", "dir:x/y",
                        "a/../..", "/..", "/data/../x", "a\\b", "a/./b", "...", deep.c_str(), deeper.c_str()};
  const char* names[] = {"file.bin", "/d/f.bin", "a/b/c", "", "/", "./x", "x/.", "a//b", "../x", "x/..", "...",
                         ".hidden", "C:y", "back\\slash", "co:lon/f", "d/C:/x", deepName.c_str()};
  // Each pair twice, the directories taking turns, so that a remembered
  // directory is met both fresh and again.
  for (int pass = 0; pass < 2; ++pass)
    for (const char* name : names)
      for (const char* dir : dirs) {
        for (const auto& [join, literal] : joins) {
          const std::string expected = literal(dir, name);
          const std::string expectedMessages = diag.Take();
          const std::string joined = join(dir, name);
          const std::string messages = diag.Take();
          EXPECT_EQ(joined, expected) << dir << " + " << name;
          EXPECT_EQ(messages, expectedMessages) << dir << " + " << name;
        }
      }
}

TEST(Paths, Operations) {
  CapturedDiagnostics diag;
  struct Case {
    std::string result, expected;
  };
  auto stripped = [](std::string path) {
    StripDotSlash(path);
    return path;
  };
  // The functions run while the table is filled; the loop below only compares. A dot in a
  // directory name starts no extension, and only a "./" at the start of the path, after any drive
  // and root, is stripped.
  const Case cases[] = {
      {GetSrcPath(diag, "files", "sub/a.bin"), "./files/sub/a.bin"},
      {GetSrcPath(diag, ".", ""), "."},
      {GetSrcPath(diag, "root", "../x"), "./root/../x"},  // ".." of the name is kept
      {GetSrcPath(diag, "/r", "a"), "/./r/a"},
      {GetDestPath(diag, "/data", "../x"), "/./x"},
      {GetDestPath(diag, "", "a/b"), "/./a/b"},
      {ChangeExtension("dir.x/name", ".srl"), "dir.x/name.srl"},
      {ChangeExtension("name.rsf", ".srl"), "name.srl"},
      {ChangeExtension("a.b.rsf", ".zlf"), "a.b.zlf"},
      {ChangeExtension("dir\\x.y", ""), "dir\\x"},
      {DirPart("a/b/c.bin"), "a/b"},
      {DirPart("C:c.bin"), "C:."},
      {DirPart("c.bin"), "."},
      {BasePart("a/b/c.bin"), "c.bin"},
      {BasePart("C:c.bin"), "c.bin"},
      {BasePart("c.bin"), "c.bin"},
      {stripped("./a/b"), "a/b"},
      {stripped("/./a"), "/a"},
      {stripped("C:/./a"), "C:/a"},
      {stripped("a/./b"), "a/./b"},
      {Slashes("a\\b\\c"), "a/b/c"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected);
}

TEST(Paths, ClassifyPath) {
  CapturedDiagnostics diag;
  TempDir dir;
  dir.Write("file", "x");
  struct Case {
    std::string path;
    PathKind kind;
    std::string messages;
  };
  // "/dev/null" exists but is neither a regular file nor a directory, so it fails with a message
  // of its own, not that of a failed stat.
  const Case cases[] = {
      {dir.Path("file"), PathKind::RegularFile, ""},
      {dir.path(), PathKind::Directory, ""},
      {dir.Path("missing"), PathKind::Failure, "Error: Can't get status " + dir.Path("missing") + ": No such file or directory\n"},
      {"/dev/null", PathKind::Failure, "Error: Unknown file type /dev/null\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyPath(diag, c.path.c_str()), c.kind) << c.path;
    EXPECT_EQ(diag.Take(), c.messages);
  }
}

TEST(Paths, CurrentDirectory) {
  CapturedDiagnostics diag;
  TempDir dir;
  InDirectory inside(dir.path());
  std::string directory;
  ASSERT_TRUE(CurrentDirectory(diag, directory));
  // Not compared with dir.path(): the system reports the current directory with links resolved,
  // and the temporary path may lead through one.
  EXPECT_EQ(directory, std::filesystem::current_path().string());
}

TEST(Paths, ProgramNameFromTheFirstWordDirectoryFromTheExecutable) {
  // The name loses its backslash directories and its ".exe"; the directory written in this
  // argument plays no part in program.dir.
  const ProgramRecord program = ProgramPaths("C:\\tools\\cartpak.exe");
  EXPECT_EQ(program.name, "cartpak");
  EXPECT_EQ(program.dir, std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}

}  // namespace
