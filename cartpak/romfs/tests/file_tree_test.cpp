// The file tree: ids, name table bytes, layout order, overlay tables, and the
// errors and limits of ROM paths.
#include "romfs/file_tree.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <random>

#include "base/messages.h"
#include "base/phase_outputs.h"
#include "model_builder.h"
#include "romfs/name_table.h"
#include "romfs/overlay_tables.h"
#include "temp_dir.h"

using fixture::AddFile;
using fixture::AddSegment;

namespace {

class FileTreeTest : public ::testing::Test {
 protected:
  SpecModels models_;
  SpecModel& base_ = models_.base;
  SpecModel& ltd_ = models_.ltd;
  void SetUp() override {
    models_ = SpecModels{};
  }
  std::optional<FileTreeRecord> tree;
  CapturedDiagnostics diag;

  // Builds the tree into `tree`; false (and no tree) when the step fails.
  bool Build() {
    tree = BuildFileTree(diag, base_, ltd_);
    return tree.has_value();
  }

  // Base model with the standard segments and two overlays per processor.
  void AddSegments() {
    AddSegment(base_, KIND_ROMHEADER, -1, "h.sbin");
    for (int arm = 0; arm < 2; ++arm) {
      AddSegment(base_, KIND_STATIC, arm, "s" + std::to_string(arm));
      AddSegment(base_, KIND_OVERLAYTABLE, arm, "t" + std::to_string(arm));
      for (int k = 0; k < 2; ++k)
        base_.arm[arm].overlayItems.push_back(
            &AddSegment(base_, KIND_OVERLAYS, arm, "o" + std::to_string(arm) + std::to_string(k)));
      base_.arm[arm].overlayCount = 2;
    }
    AddSegment(base_, KIND_FILENAME, -1, "n.sbin");
    AddSegment(base_, KIND_FILEALLOC, -1, "*FILEALLOC");
  }

  std::string BuildError() {
    EXPECT_FALSE(Build());
    return diag.Take();
  }
};

std::vector<std::string> HostOrder(const SpecModel& model) {
  std::vector<std::string> order;
  for (const RomItem* item = model.first; item; item = item->next) order.push_back(item->hostPath.str());
  return order;
}

TEST_F(FileTreeTest, OverlaysThenLimitedOverlaysThenFilesInRomPathOrder) {
  RomItem& z = AddFile(base_, "/d/z");
  AddSegments();
  RomItem& x = AddFile(base_, "/x");
  RomItem& y = AddFile(base_, "/D/y");
  RomItem& limited = AddSegment(ltd_, KIND_OVERLAYS, 0, "ltd_o");
  ASSERT_TRUE(Build());

  std::vector<std::uint32_t> overlayIds;
  for (int arm = 0; arm < 2; ++arm)
    for (const RomItem* item : base_.arm[arm].overlayItems) overlayIds.push_back(item->fileId);
  EXPECT_EQ(overlayIds, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(limited.fileId, 4u);
  EXPECT_EQ(x.fileId, 5u);
  EXPECT_EQ(y.fileId, 6u);
  EXPECT_EQ(z.fileId, 7u);
  EXPECT_EQ(EntryName(z), "z");
  EXPECT_EQ(tree->fileCount, 8u);
  EXPECT_EQ(tree->directoryCount, 2u);

  // Root: file x, then directory "D" (named as first met) with files y and z.
  const std::vector<std::uint8_t> expected = {
      16, 0, 0, 0, 5, 0, 2, 0,                 // root: list at 16, first id 5, 2 directories
      23, 0, 0, 0, 6, 0, 0x00, 0xF0,           // D: list at 23, first id 6, parent root
      1, 'x', 0x81, 'D', 0x01, 0xF0, 0,        // root's list
      1, 'y', 1, 'z', 0};                      // D's list
  EXPECT_EQ(NameTableBytes(*tree), expected);

  // Segments keep their declaration order and come before the files.
  std::vector<std::string> order = HostOrder(base_);
  EXPECT_EQ(order.front(), "h.sbin");
  EXPECT_EQ(std::vector<std::string>(order.end() - 3, order.end()),
            (std::vector<std::string>{"files/x", "files/D/y", "files/d/z"}));
}

TEST_F(FileTreeTest, LayoutOrderPutsTheZebRomAreaLast) {
  AddFile(base_, "/b", 1);
  AddSegment(base_, KIND_ROMHEADER, -1, "h.sbin");
  AddFile(base_, "/c");
  AddFile(base_, "/a", 1);
  ASSERT_TRUE(Build());
  EXPECT_EQ(HostOrder(base_), (std::vector<std::string>{"h.sbin", "files/c", "files/a", "files/b"}));
  EXPECT_EQ(base_.last->hostPath, "files/b");
  EXPECT_EQ(base_.last->next, nullptr);
  EXPECT_EQ(ItemBefore(base_, base_.last)->hostPath, "files/a");
}

// A model whose list disagrees with its count is the program's own fault: the
// run ends with the internal status instead of the process exiting here.
TEST_F(FileTreeTest, AnInconsistentModelEndsTheRunWithTheInternalStatus) {
  AddFile(base_, "/a");
  ++base_.itemCount;
  const std::string printed = BuildError();
  EXPECT_EQ(printed.rfind("Error: file_sort:", 0), 0u) << printed;
  EXPECT_EQ(printed.substr(printed.size() - 14), " system error\n");
  EXPECT_EQ(diag.EndStatus(), kExitInternal);
}

TEST_F(FileTreeTest, DirectoryWithOnlySubdirectoriesGetsTheNextFreeId) {
  AddFile(base_, "/a/b/x");
  AddFile(base_, "/y");
  ASSERT_TRUE(Build());
  const std::vector<std::uint8_t> bytes = NameTableBytes(*tree);
  // Directory a (second entry): first file id 1, like b, whose file x has id 1.
  EXPECT_EQ(bytes[8 + 4], 1);
  EXPECT_EQ(bytes[16 + 4], 1);
  // a's entry list holds the record of b only.
  const std::size_t aList = bytes[8];
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + aList, bytes.begin() + aList + 5),
            (std::vector<std::uint8_t>{0x81, 'b', 0x02, 0xF0, 0}));
}

TEST_F(FileTreeTest, RootOnlyTableNamesOneDirectory) {
  AddSegments();
  ASSERT_TRUE(Build());
  EXPECT_EQ(NameTableBytes(*tree), (std::vector<std::uint8_t>{8, 0, 0, 0, 4, 0, 1, 0, 0}));
}

// The message is given without the "Error: " prefix and the line end, which the test adds.
struct PathErrorCase {
  std::vector<std::string> paths;
  std::string message;
};

TEST_F(FileTreeTest, PathErrors) {
  const std::string name127(127, 'n'), name128(128, 'n');
  const PathErrorCase cases[] = {
      {{"/Data/a.bin", "/data/A.BIN"}, "Two or more files assigned to one filename entry '/Data/a.bin'"},
      {{"/a", "/a/b"}, "Same directory entry exists '/a'"},
      {{"/a/b/c", "/A/b"}, "Same directory entry exists '/A/b'"},
      // A DllFile ROM path is not rooted and so sorts after the rooted ones.
      {{"/d/x", "d/x"}, "Same file or directory entry exists '/d/x'"},
      {{"/d/x/y", "d/x"}, "Same file or directory entry exists 'd/x'"},
      {{"/" + name128 + "/f"}, "Too long EntryName '" + name128 + "/f', must be < 128"},
      {{"/d/" + name128}, "Too long EntryName '" + name128 + "', must be < 128"},
  };
  for (const PathErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    models_ = SpecModels{};
    for (const std::string& path : c.paths) AddFile(base_, path);
    EXPECT_EQ(BuildError(), "Error: " + c.message + "\n");
  }
  models_ = SpecModels{};
  AddFile(base_, "/" + name127 + "/" + name127);
  EXPECT_TRUE(Build());
}

TEST_F(FileTreeTest, DirectoryLimit) {
  for (int i = 0; i < 4095; ++i) AddFile(base_, "/d" + std::to_string(i) + "/f");
  ASSERT_TRUE(Build());
  EXPECT_EQ(tree->directoryCount, 4096u);
  EXPECT_EQ(tree->directories.back().dirId, 0xFFFFu);
  AddFile(base_, "/e/f");
  EXPECT_EQ(BuildError(), "Error: Too many directory entry, must be < 4096\n");
}

TEST_F(FileTreeTest, FileLimitCountsOverlays) {
  AddSegments();  // four overlays
  for (int i = 0; i < 61436; ++i) AddFile(base_, "/f" + std::to_string(i));
  ASSERT_TRUE(Build());
  EXPECT_EQ(tree->fileCount, 61440u);
  AddSegment(ltd_, KIND_OVERLAYS, 0, "one more");
  EXPECT_EQ(BuildError(), "Error: Too many file entry, must be < 61440\n");
}

TEST_F(FileTreeTest, DllFileItemsAreNamedWithoutId) {
  RomItem& dll = AddFile(base_, "/lib/a.dll");
  dll.attributes.isDll = 1;
  RomItem& file = AddFile(base_, "/lib/b.bin");
  ASSERT_TRUE(Build());
  EXPECT_EQ(dll.fileId, kNoFileId);
  EXPECT_EQ(file.fileId, 0u);
  EXPECT_EQ(EntryName(dll), "a.dll");
}

TEST_F(FileTreeTest, OverlayTablesGetFileIdsAndTheLimitedEntries) {
  TempDir dir;
  AddSegments();
  RomItem& limited = AddSegment(ltd_, KIND_OVERLAYS, 0, "ltd_o");
  ArmSection& arm9 = base_.arm[0];
  arm9.overlayItems.push_back(&limited);
  arm9.overlayCount = 3;
  arm9.overlayTableFile = dir.Path("table9.sbin");
  arm9.overlayTableData.assign(64 + 1, 0xAA);
  ltd_.arm[0].overlayCount = 1;
  ltd_.arm[0].overlayTableData.assign(32 + 1, 0xBB);
  base_.arm[1].overlayTableFile = dir.Path("table7.sbin");
  base_.arm[1].overlayTableData.assign(64 + 1, 0xCC);
  ASSERT_TRUE(Build());
  PhaseOutputs outputs(diag);
  ASSERT_TRUE(WriteOverlayTables(base_, ltd_, outputs));
  ASSERT_TRUE(outputs.Commit());

  const std::string table9 = dir.Read("table9.sbin");
  ASSERT_EQ(table9.size(), 96u);
  EXPECT_EQ(table9.substr(0, 24), std::string(24, '\xAA'));
  EXPECT_EQ(table9.substr(24, 4), std::string("\x00\x00\x00\x00", 4));
  EXPECT_EQ(table9.substr(56, 4), std::string("\x01\x00\x00\x00", 4));
  EXPECT_EQ(table9.substr(64, 24), std::string(24, '\xBB'));
  EXPECT_EQ(table9.substr(88, 4), std::string("\x04\x00\x00\x00", 4));
  EXPECT_EQ(table9.substr(92, 4), std::string(4, '\xBB'));
  const std::string table7 = dir.Read("table7.sbin");
  EXPECT_EQ(table7.substr(24, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(table7.substr(56, 4), std::string("\x03\x00\x00\x00", 4));
}

TEST_F(FileTreeTest, NameTableFileAndSize) {
  TempDir dir;
  AddFile(base_, "/a");
  base_.property.FileName = dir.Path("files.sbin");
  ASSERT_TRUE(Build());
  PhaseOutputs outputs(diag);
  ASSERT_TRUE(WriteNameTable(diag, base_, *tree, outputs));
  ASSERT_TRUE(outputs.Commit());
  EXPECT_EQ(base_.property.fileNameTableSize, 11u);
  EXPECT_EQ(dir.Read("files.sbin"), std::string("\x08\0\0\0\0\0\x01\0\x01" "a\0", 11));
}

// --- The tree built the literal way: one linear search per lookup ----------

struct LiteralDir {
  // Parent and children are indices into LiteralTree::dirs, with -1 for the root's parent, so they
  // stay valid when that vector grows.
  std::string name;
  std::uint32_t id, firstFileId;
  int parent;
  std::vector<int> children;
  std::vector<std::string> files;
};

struct LiteralTree {
  std::vector<LiteralDir> dirs;
  // Serves as the next file's id and as the first file id of a directory created at that moment.
  std::uint32_t nextId = 0;
  std::vector<std::uint32_t> ids;  // per input path

  // Before the last "/"; nothing for a path without one.
  static std::string DirPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
  }

  static bool Less(const std::string& a, const std::string& b) {
    std::string da = DirPart(a), db = DirPart(b);
    if (int c = strcasecmp(da.c_str(), db.c_str())) return c < 0;
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }

  bool Build(const std::vector<std::string>& paths) {
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = 1; i < order.size(); ++i)  // insertion sort, stable
      for (std::size_t j = i; j > 0 && Less(paths[order[j]], paths[order[j - 1]]); --j)
        std::swap(order[j], order[j - 1]);
    // After sorting, paths that differ only in case are neighbours, so comparing each with the one
    // before finds every duplicate.
    for (std::size_t i = 1; i < order.size(); ++i)
      if (strcasecmp(paths[order[i]].c_str(), paths[order[i - 1]].c_str()) == 0) return false;
    ids.assign(paths.size(), 0);
    // There are no overlays in this model, so the root's first file id is 0.
    dirs.push_back({"/", 0xF000, 0, -1, {}, {}});
    for (std::size_t i : order)
      if (!Insert(paths[i], ids[i])) return false;
    return true;
  }

  bool Insert(const std::string& path, std::uint32_t& id) {
    int dir = 0;
    std::size_t pos = path.compare(0, 1, "/") == 0 ? 1 : 0;
    for (;;) {
      std::size_t end = path.find('/', pos);
      std::string name = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      bool hasFile = false;
      int sub = -1;
      for (const std::string& f : dirs[dir].files) hasFile |= strcasecmp(f.c_str(), name.c_str()) == 0;
      for (int c : dirs[dir].children)
        if (strcasecmp(dirs[c].name.c_str(), name.c_str()) == 0) sub = c;
      if (end == std::string::npos) {
        if (hasFile || sub >= 0) return false;
        dirs[dir].files.push_back(name);
        id = nextId++;
        return true;
      }
      if (hasFile) return false;
      if (sub < 0) {
        sub = static_cast<int>(dirs.size());
        dirs.push_back({name, 0xF000 + static_cast<std::uint32_t>(dirs.size()), nextId, dir, {}, {}});
        dirs[dir].children.push_back(sub);
      }
      dir = sub;
      pos = end + 1;
    }
  }

  // Entries and lists grow in separate vectors and are joined at the end, so each list offset is 8
  // bytes per directory plus the length of the lists so far. No byte helper is shared with
  // NameTableBytes.
  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> head, lists;
    for (const LiteralDir& d : dirs) {
      std::uint32_t offset = static_cast<std::uint32_t>(8 * dirs.size() + lists.size());
      std::uint32_t parent = d.parent < 0 ? static_cast<std::uint32_t>(dirs.size()) : dirs[d.parent].id;
      for (std::uint32_t v : {offset & 0xFF, offset >> 8 & 0xFF, offset >> 16 & 0xFF, offset >> 24,
                              d.firstFileId & 0xFF, d.firstFileId >> 8, parent & 0xFF, parent >> 8})
        head.push_back(static_cast<std::uint8_t>(v));
      for (const std::string& f : d.files) {
        lists.push_back(static_cast<std::uint8_t>(f.size()));
        lists.insert(lists.end(), f.begin(), f.end());
      }
      for (int c : d.children) {
        lists.push_back(static_cast<std::uint8_t>(dirs[c].name.size() | 0x80));
        lists.insert(lists.end(), dirs[c].name.begin(), dirs[c].name.end());
        lists.push_back(static_cast<std::uint8_t>(dirs[c].id));
        lists.push_back(static_cast<std::uint8_t>(dirs[c].id >> 8));
      }
      lists.push_back(0);
    }
    head.insert(head.end(), lists.begin(), lists.end());
    return head;
  }
};

// Every fourth round mixes in paths without the leading "/" (as a DllFile's
// ROM path is), which reach their directories out of the sorted order.
TEST_F(FileTreeTest, MatchesTheLiteralTreeOnRandomPaths) {
  std::mt19937 random(4);
  const char* const names[] = {"a", "A", "b", "_c", "B.bin", "a.x"};
  int built = 0;
  for (int round = 0; round < 300; ++round) {
    models_ = SpecModels{};
    std::vector<std::string> paths;
    std::vector<RomItem*> items;
    int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      std::string path;
      for (int depth = 1 + static_cast<int>(random() % 3); depth > 0; --depth)
        path += std::string("/") + names[random() % 6];
      if (round % 4 == 3 && random() % 3 == 0) path.erase(0, 1);
      paths.push_back(path);
      items.push_back(&AddFile(base_, path));
    }
    LiteralTree literal;
    bool literalOk = literal.Build(paths);
    bool ok = Build();
    ASSERT_EQ(ok, literalOk) << round;
    if (!ok) continue;
    ++built;
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i]->fileId, literal.ids[i]);
    EXPECT_EQ(NameTableBytes(*tree), literal.Bytes()) << round;
  }
  EXPECT_GT(built, 50);
}

}  // namespace
