// The ROM file tree.
//
// Every ROM file gets a 16-bit file id and every ROM directory a directory id.
// Overlays come first (base model in declaration order, then the limited
// overlays), then the named files in ROM path order.  Because that order puts
// each directory's files next to each other, a directory's files have
// consecutive ids and the name table can store just the first one.
//
// The items are sorted once (n log n) and inserted into the tree with a hash
// lookup per directory the path passes through, the files after the first of
// a directory with none; a name met twice in one directory is found by the
// order (TreeInserter tells how).  Names are compared with letters folded to
// lower case, both for sorting and for conflicts, so /Data/a and /data/A are
// one name.
//
// The name table (romfs/name_table.cpp) and the overlay tables
// (romfs/overlay_tables.cpp) are written from the tree.
#include "romfs/file_tree.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "base/messages.h"

namespace {

constexpr const char* kMsgDuplicate = "Two or more files assigned to one filename entry '%s'";
constexpr const char* kMsgTooLongName = "Too long EntryName '%s', must be < 128";
constexpr const char* kMsgFileInPath = "Same directory entry exists '%s'";
constexpr const char* kMsgNameTaken = "Same file or directory entry exists '%s'";
constexpr const char* kMsgSystemError = "%s:%d system error";

// Sort key of one item, computed once: the path with letters folded, whose
// first `dirLength` characters are its directory part.  A path without
// capitals is its own key; the keys of the others are kept together in one
// text beside the entries.
struct SortEntry {
  RomItem* item = nullptr;
  const char* key = nullptr;
  std::uint32_t keyLength = 0;
  std::uint32_t dirLength = 0;

  std::string_view PathKey() const { return {key, keyLength}; }
};

struct SortedItems {
  std::vector<SortEntry> entries;
  std::string foldedKeys;  // the keys of the paths with capitals, one after the other
};

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

char FoldedChar(char c) { return IsCapital(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = FoldedChar(c);
  return folded;
}

bool HasCapital(std::string_view text) { return std::any_of(text.begin(), text.end(), IsCapital); }

void SetKey(SortEntry& entry, std::string_view key) {
  entry.key = key.data();
  entry.keyLength = static_cast<std::uint32_t>(key.size());
  const std::size_t slash = key.rfind('/');
  entry.dirLength = static_cast<std::uint32_t>(slash == std::string_view::npos ? 0 : slash);
}

// Directory part first, so that a directory's files stay together ahead of
// its subdirectories' files; then the whole path.
bool PathOrderLess(const SortEntry& a, const SortEntry& b) {
  bool aPath = a.item->romPath.has_value(), bPath = b.item->romPath.has_value();
  if (!aPath || !bPath) {
    if (aPath != bPath) return !aPath;
    return a.item->id < b.item->id;
  }
  const std::string_view aDir(a.key, a.dirLength), bDir(b.key, b.dirLength);
  if (int c = aDir.compare(bDir)) return c < 0;
  return a.PathKey() < b.PathKey();
}

bool SamePath(const SortEntry& a, const SortEntry& b) {
  return a.item->romPath && b.item->romPath && a.PathKey() == b.PathKey();
}

// A stable sort that first looks whether there is anything to do: the items
// mostly come in order already (a directory's listing is sorted, and most
// titles have one area), and a merge sort compares every pair it merges even
// then.  Sorted input is what a stable sort leaves as it is.
template <typename Less>
void SortOnce(std::vector<SortEntry>& entries, Less less) {
  if (!std::is_sorted(entries.begin(), entries.end(), less)) std::stable_sort(entries.begin(), entries.end(), less);
}

bool NextFileId(Diagnostics& diag, FileTreeRecord& tree, std::uint32_t& id) {
  if (tree.fileCount >= kMaxFileIds) return error(diag, kMsgTooManyFiles);
  id = tree.fileCount++;
  return true;
}

bool GiveSegmentId(Diagnostics& diag, FileTreeRecord& tree, RomItem* item) {
  if (!NextFileId(diag, tree, item->fileId)) return false;
  trace(diag, "|| Seg :%04lx '%s'\n", static_cast<unsigned long>(item->fileId), item->hostPath.c_str());
  return true;
}

bool IsNamedFile(const RomItem& item) { return item.attributes.tagType == TAGTYPE_NAME && item.romPath; }

// Puts the named items into the tree in sorted order, telling the names of
// one directory apart.  When every ROM path is rooted and every item with
// one is a named file, the order puts each directory's files next to each
// other, sorted by name, and ahead of every subdirectory of it: two files of
// one name are neighbours (which CheckDuplicates refused), a file can never
// meet a subdirectory of its name, and a new subdirectory can only meet a file
// already there, found by a binary search among its parent's files.  Then
// only directories are indexed by name.  A path that is not rooted (a DllFile
// item's) reaches its directory out of that order, so then every name is
// indexed, files too.
class TreeInserter {
 public:
  TreeInserter(Diagnostics& diag, FileTreeRecord& tree, const std::vector<SortEntry>& sorted)
      : diag_(diag), tree_(tree), sorted_(sorted), indexFiles_(!InDirectoryOrder(sorted)) {}

  bool InsertAll() {
    NewDirectory("/", nullptr);
    for (std::size_t at = 0; at < sorted_.size(); ++at)
      if (IsNamedFile(*sorted_[at].item) && !InsertPath(at)) return false;
    return true;
  }

 private:
  // A directory's files as a range of the sorted entries.
  struct FileRun {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // The directory the previous path was put in, by the folded text before
  // its last component.  The paths come in ROM path order, so a directory's
  // files come one after the other and only the first of them walks from the
  // root; the others would meet the same directories on the way, and the
  // file added in between lies in the last one, where no walk looks before
  // the end.
  struct LastDirectory {
    std::string_view foldedDir;
    RomDirectory* dir = nullptr;
  };

  static bool InDirectoryOrder(const std::vector<SortEntry>& sorted) {
    return std::all_of(sorted.begin(), sorted.end(), [](const SortEntry& entry) {
      const RomItem& item = *entry.item;
      return !item.romPath || (IsNamedFile(item) && item.romPath.view().substr(0, 1) == "/");
    });
  }

  RomDirectory* NewDirectory(const std::string& name, RomDirectory* parent) {
    std::uint32_t dirId = kRootDirectoryId + tree_.directoryCount;
    if (dirId >= kDirectoryIdEnd) return error(diag_, kMsgTooManyDirectories), nullptr;
    RomDirectory& dir = tree_.directories.emplace_back();
    dir.name = name;
    dir.dirId = dirId;
    dir.firstFileId = tree_.fileCount;
    dir.parent = parent;
    if (tree_.directoryCount > 0) tree_.directories[tree_.directoryCount - 1].next = &dir;
    ++tree_.directoryCount;
    runs_.emplace_back();
    if (parent) {
      (parent->lastChild ? parent->lastChild->nextSibling : parent->firstChild) = &dir;
      parent->lastChild = &dir;
      parent->entries[Folded(name)].directory = &dir;
      trace(diag_, "|| Dir :%04lx '%s'\n", static_cast<unsigned long>(dir.dirId), name.c_str());
    }
    return &dir;
  }

  FileRun& RunOf(const RomDirectory& dir) { return runs_[dir.dirId - kRootDirectoryId]; }

  // The file of `dir` whose folded name is `foldedName`, or nullptr.
  RomItem* FileNamed(const RomDirectory& dir, std::string_view foldedName) {
    if (indexFiles_) {
      const auto found = dir.entries.find(std::string(foldedName));
      return found == dir.entries.end() ? nullptr : found->second.file;
    }
    const FileRun& run = RunOf(dir);
    const auto begin = sorted_.begin() + static_cast<std::ptrdiff_t>(run.first);
    const auto end = begin + static_cast<std::ptrdiff_t>(run.count);
    const auto nameOf = [](const SortEntry& entry) { return entry.PathKey().substr(entry.dirLength + 1); };
    const auto found = std::lower_bound(
        begin, end, foldedName, [&](const SortEntry& entry, std::string_view name) { return nameOf(entry) < name; });
    return found != end && nameOf(*found) == foldedName ? found->item : nullptr;
  }

  // The subdirectory of `dir` whose folded name is `foldedName`, or nullptr.
  static RomDirectory* SubdirectoryNamed(const RomDirectory& dir, std::string_view foldedName) {
    const auto found = dir.entries.find(std::string(foldedName));
    return found == dir.entries.end() ? nullptr : found->second.directory;
  }

  // Adds the item as a file of `dir`.
  bool AddFile(RomDirectory* dir, std::size_t at, std::string_view foldedName) {
    RomItem* item = sorted_[at].item;
    if (!item->attributes.isDll && !NextFileId(diag_, tree_, item->fileId)) return false;
    item->nextInDir = nullptr;
    (dir->lastFile ? dir->lastFile->nextInDir : dir->firstFile) = item;
    dir->lastFile = item;
    if (indexFiles_) dir->entries[std::string(foldedName)].file = item;
    FileRun& run = RunOf(*dir);
    if (run.count++ == 0) run.first = at;
    const std::string_view name = EntryName(*item);
    trace(diag_, "|| File:%04lx '%.*s'\n", static_cast<unsigned long>(item->fileId), static_cast<int>(name.size()), name.data());
    return true;
  }

  // The last component of the path, from `pos`, as a file of `dir`.
  bool InsertFile(RomDirectory* dir, std::size_t at, std::size_t pos) {
    const SortEntry& entry = sorted_[at];
    const char* path = entry.item->romPath.c_str();
    if (entry.item->romPath.size() - pos > kMaxEntryNameLength) return error(diag_, kMsgTooLongName, path + pos);
    const std::string_view foldedName = entry.PathKey().substr(pos);
    if (indexFiles_) {
      if (const RomItem* file = FileNamed(*dir, foldedName)) return error(diag_, kMsgNameTaken, file->romPath.c_str());
      if (SubdirectoryNamed(*dir, foldedName)) return error(diag_, kMsgNameTaken, path);
    }
    return AddFile(dir, at, foldedName);
  }

  // Walks the ROM path component by component from the root, creating the
  // directories it passes through, and adds the item as a file of the last
  // one.
  bool InsertPath(std::size_t at) {
    const SortEntry& entry = sorted_[at];
    const std::string_view path = entry.item->romPath.view();
    const std::size_t lastAt = path.rfind('/') + 1;  // 0 without a "/"
    const std::string_view foldedDir(entry.key, lastAt);
    if (last_.dir && foldedDir == last_.foldedDir) return InsertFile(last_.dir, at, lastAt);
    std::size_t pos = path.substr(0, 1) == "/" ? 1 : 0;
    RomDirectory* dir = &tree_.directories.front();
    for (;;) {
      std::size_t end = path.find('/', pos);
      if (end == std::string::npos) break;
      if (end - pos > kMaxEntryNameLength) return error(diag_, kMsgTooLongName, entry.item->romPath.c_str() + pos);
      const std::string_view foldedName = entry.PathKey().substr(pos, end - pos);
      if (const RomItem* file = FileNamed(*dir, foldedName)) return error(diag_, kMsgFileInPath, file->romPath.c_str());
      RomDirectory* sub = SubdirectoryNamed(*dir, foldedName);
      dir = sub ? sub : NewDirectory(std::string(path.substr(pos, end - pos)), dir);
      if (!dir) return false;
      pos = end + 1;
    }
    if (!InsertFile(dir, at, pos)) return false;
    last_ = LastDirectory{foldedDir, dir};
    return true;
  }

  Diagnostics& diag_;
  FileTreeRecord& tree_;
  const std::vector<SortEntry>& sorted_;
  const bool indexFiles_;
  std::vector<FileRun> runs_;  // by directory index
  LastDirectory last_;
};

// The entries in list order with their keys: the folded keys are all made
// before any view of them is taken, so the views stay valid.
// A list that does not hold as many items as the model counts is a fault of
// the program, which ends the run with the internal status.
bool CollectItems(Diagnostics& diag, SpecModel& base, SortedItems& items) {
  items.entries.reserve(static_cast<std::size_t>(std::max(base.itemCount, 0)));
  std::size_t foldedLength = 0;
  for (RomItem* item = base.first; item; item = item->next) {
    SortEntry& entry = items.entries.emplace_back();
    entry.item = item;
    if (!item->romPath) continue;
    const std::string_view path = item->romPath.view();
    SetKey(entry, path);
    if (HasCapital(path)) {
      entry.key = nullptr;  // folded below
      foldedLength += path.size();
    }
  }
  if (items.entries.size() != static_cast<std::size_t>(base.itemCount))
    return fatal(diag, kExitInternal, kMsgSystemError, "file_sort", __LINE__);
  items.foldedKeys.reserve(foldedLength);
  for (SortEntry& entry : items.entries) {
    if (entry.key || !entry.item->romPath) continue;
    const std::string_view path = entry.item->romPath.view();
    const std::size_t at = items.foldedKeys.size();
    std::transform(path.begin(), path.end(), std::back_inserter(items.foldedKeys), FoldedChar);
    entry.key = items.foldedKeys.data() + at;
  }
  return true;
}

bool CheckDuplicates(Diagnostics& diag, const std::vector<SortEntry>& sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (SamePath(sorted[i - 1], sorted[i])) return error(diag, kMsgDuplicate, sorted[i - 1].item->romPath.c_str());
  return true;
}

bool GiveOverlayIds(Diagnostics& diag, FileTreeRecord& tree, const std::vector<SortEntry>& sorted, const SpecModel& ltd) {
  for (const SortEntry& entry : sorted)
    if (entry.item->attributes.tagType == TAGTYPE_ID && !GiveSegmentId(diag, tree, entry.item)) return false;
  for (RomItem* item = ltd.first; item; item = item->next)
    if (item->kind == KIND_OVERLAYS && !GiveSegmentId(diag, tree, item)) return false;
  return true;
}

// The layout walks the base model's list: MirdaRom area first, each area in
// ROM path order.  The entries come in path order, so a stable sort by area
// alone keeps that order inside each area.
void RelinkInLayoutOrder(Diagnostics& diag, SpecModel& base, std::vector<SortEntry>& sorted) {
  SortOnce(sorted, [](const SortEntry& a, const SortEntry& b) { return a.item->attributes.put < b.item->attributes.put; });
  RomItem* prev = nullptr;
  for (const SortEntry& entry : sorted) {
    (prev ? prev->next : base.first) = entry.item;
    prev = entry.item;
  }
  if (prev) prev->next = nullptr;
  base.last = prev;
  if (sorted.empty()) base.first = nullptr;
  trace(diag, "%s\n", "RecontructRomFileChain");
  trace(diag, "DumpRomFile\n");
  for (const SortEntry& entry : sorted) trace(diag, "%2d : %s\n", entry.item->id, entry.item->hostPath.c_str());
}
}  // namespace

std::string_view EntryName(const RomItem& item) {
  const std::string_view path = item.romPath.view();
  return path.substr(path.rfind('/') + 1);
}

std::optional<FileTreeRecord> BuildFileTree(Diagnostics& diag, SpecModel& base, const SpecModel& ltd) {
  // Built in place in the returned object: the directories link to each other.
  std::optional<FileTreeRecord> tree(std::in_place);
  SortedItems items;
  if (!CollectItems(diag, base, items)) return std::nullopt;
  std::vector<SortEntry>& sorted = items.entries;
  SortOnce(sorted, PathOrderLess);
  if (!CheckDuplicates(diag, sorted) || !GiveOverlayIds(diag, *tree, sorted, ltd) ||
      !TreeInserter(diag, *tree, sorted).InsertAll())
    return std::nullopt;
  RelinkInLayoutOrder(diag, base, sorted);
  // The names were wanted only to find what the tree holds; the steps after
  // it walk the links, and the maps would stay with the tree to the end.
  for (RomDirectory& dir : tree->directories) std::unordered_map<std::string, DirectoryEntry>().swap(dir.entries);
  return tree;
}
