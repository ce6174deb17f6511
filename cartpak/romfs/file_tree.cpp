// The ROM file tree.
//
// Every ROM file gets a 16-bit file id and every ROM directory a directory id.
// Overlays come first (base model in declaration order, then the limited
// overlays), then the named files in ROM path order.  Because that order puts
// each directory's files next to each other, a directory's files have
// consecutive ids and the name table can store just the first one.
//
// The items are sorted once (n log n) and inserted into the tree with a hash
// lookup per path component, the files after the first of a directory with
// one lookup in that directory; names are compared with letters folded to
// lower case, both for sorting and for conflicts, so /Data/a and /data/A are
// one name.
//
// The name table (romfs/name_table.cpp) and the overlay tables
// (romfs/overlay_tables.cpp) are written from the tree.
#include "romfs/file_tree.h"

#include <algorithm>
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
// capitals is its own key; only the others keep a folded copy.  The sort
// moves pointers to these entries, not the keys themselves.
struct SortEntry {
  RomItem* item = nullptr;
  std::string_view pathKey;
  std::size_t dirLength = 0;
  std::string folded;  // the key of a path with capitals
};
using SortedItems = std::vector<const SortEntry*>;

bool IsCapital(char c) { return c >= 'A' && c <= 'Z'; }

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (IsCapital(c)) c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The key of an entry in its final place (the key may point into it).
void SetSortKey(SortEntry& entry) {
  if (!entry.item->romPath) return;
  const std::string& path = *entry.item->romPath;
  if (std::any_of(path.begin(), path.end(), IsCapital)) {
    entry.folded = Folded(path);
    entry.pathKey = entry.folded;
  } else {
    entry.pathKey = path;
  }
  const std::size_t slash = entry.pathKey.rfind('/');
  entry.dirLength = slash == std::string_view::npos ? 0 : slash;
}

// Directory part first, so that a directory's files stay together ahead of
// its subdirectories' files; then the whole path.
bool PathOrderLess(const SortEntry* a, const SortEntry* b) {
  bool aPath = a->item->romPath.has_value(), bPath = b->item->romPath.has_value();
  if (!aPath || !bPath) {
    if (aPath != bPath) return !aPath;
    return a->item->id < b->item->id;
  }
  const std::string_view aDir(a->pathKey.data(), a->dirLength), bDir(b->pathKey.data(), b->dirLength);
  if (int c = aDir.compare(bDir)) return c < 0;
  return a->pathKey < b->pathKey;
}

bool SamePath(const SortEntry* a, const SortEntry* b) {
  return a->item->romPath && b->item->romPath && a->pathKey == b->pathKey;
}

// A stable sort that first looks whether there is anything to do: the items
// mostly come in order already (a directory's listing is sorted, and most
// titles have one area), and a merge sort compares every pair it merges even
// then.  Sorted input is what a stable sort leaves as it is.
template <typename Less>
void SortOnce(SortedItems& items, Less less) {
  if (!std::is_sorted(items.begin(), items.end(), less)) std::stable_sort(items.begin(), items.end(), less);
}

bool NextFileId(FileTreeRecord& tree, std::uint32_t& id) {
  if (tree.fileCount >= kMaxFileIds) return error(kMsgTooManyFiles);
  id = tree.fileCount++;
  return true;
}

bool GiveSegmentId(FileTreeRecord& tree, RomItem* item) {
  if (!NextFileId(tree, item->fileId)) return false;
  trace("|| Seg :%04lx '%s'\n", static_cast<unsigned long>(item->fileId), item->hostPath.c_str());
  return true;
}

RomDirectory* NewDirectory(FileTreeRecord& tree, const std::string& name, RomDirectory* parent) {
  std::uint32_t dirId = kRootDirectoryId + tree.directoryCount;
  if (dirId >= kDirectoryIdEnd) return error(kMsgTooManyDirectories), nullptr;
  RomDirectory& dir = tree.directories.emplace_back();
  dir.name = name;
  dir.dirId = dirId;
  dir.firstFileId = tree.fileCount;
  dir.parent = parent;
  if (tree.directoryCount > 0) tree.directories[tree.directoryCount - 1].next = &dir;
  ++tree.directoryCount;
  if (parent) {
    (parent->lastChild ? parent->lastChild->nextSibling : parent->firstChild) = &dir;
    parent->lastChild = &dir;
    parent->entries[Folded(name)].directory = &dir;
    trace("|| Dir :%04lx '%s'\n", static_cast<unsigned long>(dir.dirId), name.c_str());
  }
  return &dir;
}

// Adds the item as a file of `dir` under `name`; `slot` is the entry of the
// name's folded form, held by no file or directory yet.
bool AddFile(FileTreeRecord& tree, RomDirectory* dir, DirectoryEntry& slot, RomItem* item, const std::string& name) {
  if (!item->attributes.isDll && !NextFileId(tree, item->fileId)) return false;
  item->entryName = name;
  item->nextInDir = nullptr;
  (dir->lastFile ? dir->lastFile->nextInDir : dir->firstFile) = item;
  dir->lastFile = item;
  slot.file = item;
  trace("|| File:%04lx '%s'\n", static_cast<unsigned long>(item->fileId), name.c_str());
  return true;
}

// The directory the previous path was put in, by the folded text before its
// last component.  The paths come in ROM path order, so a directory's files
// come one after the other and only the first of them walks from the root;
// the others would meet the same directories on the way, and the file added
// in between lies in the last one, where no walk looks before the end.
struct LastDirectory {
  std::string_view foldedDir;
  RomDirectory* dir = nullptr;
};

// The last component of the path, from `pos`, as a file of `dir`.
bool InsertFile(FileTreeRecord& tree, RomDirectory* dir, const SortEntry& entry, std::size_t pos) {
  RomItem* item = entry.item;
  const std::string& path = *item->romPath;
  const std::string name = path.substr(pos);
  if (name.size() > kMaxEntryNameLength) return error(kMsgTooLongName, path.c_str() + pos);
  DirectoryEntry& slot = dir->entries[std::string(entry.pathKey.substr(pos))];
  if (slot.file) return error(kMsgNameTaken, slot.file->romPath->c_str());
  if (slot.directory) return error(kMsgNameTaken, path.c_str());
  return AddFile(tree, dir, slot, item, name);
}

// Walks the ROM path component by component from the root, creating the
// directories it passes through, and adds the item as a file of the last one.
bool InsertPath(FileTreeRecord& tree, const SortEntry& sortEntry, LastDirectory& last) {
  const std::string& path = *sortEntry.item->romPath;
  const std::size_t lastAt = path.rfind('/') + 1;  // 0 without a "/"
  const std::string_view foldedDir(sortEntry.pathKey.data(), lastAt);
  if (last.dir && foldedDir == last.foldedDir) return InsertFile(tree, last.dir, sortEntry, lastAt);
  std::size_t pos = path.compare(0, 1, "/") == 0 ? 1 : 0;
  RomDirectory* dir = &tree.directories.front();
  for (;;) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) break;
    std::string name = path.substr(pos, end - pos);
    if (name.size() > kMaxEntryNameLength) return error(kMsgTooLongName, path.c_str() + pos);
    auto found = dir->entries.find(std::string(sortEntry.pathKey.substr(pos, end - pos)));
    DirectoryEntry entry = found == dir->entries.end() ? DirectoryEntry{} : found->second;
    if (entry.file) return error(kMsgFileInPath, entry.file->romPath->c_str());
    dir = entry.directory ? entry.directory : NewDirectory(tree, name, dir);
    if (!dir) return false;
    pos = end + 1;
  }
  if (!InsertFile(tree, dir, sortEntry, pos)) return false;
  last = LastDirectory{foldedDir, dir};
  return true;
}

std::vector<SortEntry> CollectItems(SpecModel& base) {
  std::vector<SortEntry> entries;
  entries.reserve(static_cast<std::size_t>(std::max(base.itemCount, 0)));
  for (RomItem* item = base.first; item; item = item->next) entries.emplace_back().item = item;
  if (entries.size() != static_cast<std::size_t>(base.itemCount))
    fatal(kExitInternal, kMsgSystemError, "file_sort", __LINE__);
  for (SortEntry& entry : entries) SetSortKey(entry);
  return entries;
}

bool CheckDuplicates(const SortedItems& sorted) {
  for (std::size_t i = 1; i < sorted.size(); ++i)
    if (SamePath(sorted[i - 1], sorted[i])) return error(kMsgDuplicate, sorted[i - 1]->item->romPath->c_str());
  return true;
}

bool GiveOverlayIds(FileTreeRecord& tree, const SortedItems& sorted, const SpecModel& ltd) {
  for (const SortEntry* entry : sorted)
    if (entry->item->attributes.tagType == TAGTYPE_ID && !GiveSegmentId(tree, entry->item)) return false;
  for (RomItem* item = ltd.first; item; item = item->next)
    if (item->kind == KIND_OVERLAYS && !GiveSegmentId(tree, item)) return false;
  return true;
}

bool InsertNamedItems(FileTreeRecord& tree, const SortedItems& sorted) {
  NewDirectory(tree, "/", nullptr);
  LastDirectory last;
  for (const SortEntry* entry : sorted)
    if (entry->item->attributes.tagType == TAGTYPE_NAME && entry->item->romPath && !InsertPath(tree, *entry, last))
      return false;
  return true;
}

// The layout walks the base model's list: MirdaRom area first, each area in
// ROM path order.  The entries come in path order, so a stable sort by area
// alone keeps that order inside each area.
void RelinkInLayoutOrder(SpecModel& base, SortedItems& sorted) {
  SortOnce(sorted,
           [](const SortEntry* a, const SortEntry* b) { return a->item->attributes.put < b->item->attributes.put; });
  RomItem* prev = nullptr;
  for (const SortEntry* entry : sorted) {
    entry->item->prev = prev;
    (prev ? prev->next : base.first) = entry->item;
    prev = entry->item;
  }
  if (prev) prev->next = nullptr;
  base.last = prev;
  if (sorted.empty()) base.first = nullptr;
  trace("%s\n", "RecontructRomFileChain");
  trace("DumpRomFile\n");
  for (const SortEntry* entry : sorted) trace("%2d : %s\n", entry->item->id, entry->item->hostPath.c_str());
}
}  // namespace

bool BuildFileTree(SpecModel& base, const SpecModel& ltd, FileTreeRecord& tree) {
  tree = FileTreeRecord{};
  const std::vector<SortEntry> entries = CollectItems(base);
  SortedItems sorted;
  sorted.reserve(entries.size());
  for (const SortEntry& entry : entries) sorted.push_back(&entry);
  SortOnce(sorted, PathOrderLess);
  if (!CheckDuplicates(sorted) || !GiveOverlayIds(tree, sorted, ltd) || !InsertNamedItems(tree, sorted))
    return false;
  RelinkInLayoutOrder(base, sorted);
  // The names were wanted only to find what the tree holds; the steps after
  // it walk the links, and the maps would stay with the tree to the end.
  for (RomDirectory& dir : tree.directories) std::unordered_map<std::string, DirectoryEntry>().swap(dir.entries);
  return true;
}
