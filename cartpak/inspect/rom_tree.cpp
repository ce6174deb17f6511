// Reading the ROM file tree.  The directories are walked breadth first from
// the root; a directory may be entered only once and only with an id the
// directory table holds, so a crafted table can neither loop nor grow the
// walk past 4096 directories and 61440 files.  The file allocation table is
// read once (at most 61440 entries) and every range in it is checked against
// the file before a path is listed with it.
#include "inspect/rom_tree.h"

#include <cstdio>

#include "base/bytes.h"
#include "format/rom_tables.h"
#include "inspect/inspect_messages.h"
#include "romfs/name_table.h"

namespace {
// The format must take exactly one unsigned value. Text beyond 63 characters is cut off.
std::string Hex(const char* format, std::uint32_t value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Fills the tree in steps that return false at the first problem. ReadFat must run first, because
// Range, used for both files and overlays, looks up ids in the table it loads.
struct TreeReader {
  RomImage& image;
  RomTree& tree;
  std::vector<std::uint8_t> fat;
  std::string problem;  // what was out of range, when the walk stopped

  // Returns false so that a caller can record the problem and stop in one statement.
  bool Fail(const std::string& what) {
    problem = what;
    return false;
  }

  bool ReadFat() {
    std::uint32_t offset = image.word(hdr::fatOffset), size = image.word(hdr::fatSize);
    // The size must be a whole number of entries, so that an id below fatEntries has its full
    // entry in the buffer.
    if (size % kFileAllocEntrySize != 0 || size / kFileAllocEntrySize > kMaxFileIds || !image.Holds(offset, size))
      return Fail("file allocation table");
    fat.resize(size);
    tree.fatEntries = size / kFileAllocEntrySize;
    tree.fatOffset = offset;
    return image.file.ReadAt(offset, fat.data(), size) || Fail("file allocation table");
  }

  // The allocation range of a file id, checked against the file.
  bool Range(std::uint32_t id, const std::string& what, std::uint32_t& start, std::uint32_t& end) {
    // The id is checked before it indexes the buffer. An empty table has 0 entries, so any id
    // fails here.
    if (id >= tree.fatEntries) return Fail("file id " + std::to_string(id) + " of " + what);
    start = LoadLe32(&fat[id * kFileAllocEntrySize]);
    end = LoadLe32(&fat[id * kFileAllocEntrySize + 4]);
    // The end is exclusive: 0x8000 to 0x8200 is 0x200 bytes. The order test comes first because
    // end - start is unsigned and would wrap to a huge size if end were smaller.
    if (end < start || !image.Holds(start, end - start)) return Fail("file allocation entry of " + what);
    return true;
  }

  bool AddFile(std::uint32_t directory, const NameTableRecord& record) {
    // Ids may repeat between records, so the id check in Range does not limit the list; this count
    // does.
    if (tree.files.size() >= kMaxFileIds) return Fail("file name table (more files than file ids)");
    TreeFile file{record.id, directory, record.name, 0, 0};
    // Range fills in the file's start and end, and the file joins the tree only if that succeeds.
    // The comma expression turns the push into true.
    return Range(file.id, Printable(tree.FilePath(file)), file.start, file.end) &&
           (tree.files.push_back(file), true);
  }

  bool AddDirectory(std::uint32_t parent, const NameTableRecord& record, std::vector<bool>& seen) {
    // Wraps around for an id below the root's, which the next test rejects before the index is
    // used.
    std::uint32_t index = record.id - kRootDirectoryId;
    if (record.id < kRootDirectoryId || index >= seen.size())
      return Fail(Hex("directory id 0x%04x", record.id) + " in the file name table");
    if (seen[index]) return Fail(Hex("file name table (directory 0x%04x listed twice)", record.id));
    // Marked once and never cleared, so each directory enters the walk at most once and cycles
    // cannot form.
    seen[index] = true;
    // The root's own path is a slash, so its children start from an empty string: data becomes
    // /data, not //data.
    std::string path = (parent == 0 ? "" : tree.DirectoryPath(parent)) + "/" + record.name;
    if (path.size() > kMaxRomPath) return Fail("length of ROM path " + Printable(path.substr(0, 64)) + "...");
    tree.directories.push_back({record.id, parent, record.name, path});
    return true;
  }

  bool Walk() {
    std::uint32_t fnt = image.word(hdr::fntOffset), fntSize = image.word(hdr::fntSize);
    if (!image.Holds(fnt, fntSize)) return Fail("file name table");
    NameTable table(image.file, fnt, std::uint64_t(fnt) + fntSize);
    NameTableDirectory root;
    if (!table.ReadDirectory(kRootDirectoryId, root)) return Fail("file name table");
    // The root entry has no parent; its parent field carries the number of directories. The
    // product below is computed in 64 bits, so a large count cannot wrap past the size test.
    std::uint32_t count = root.parent;
    if (count == 0 || count > kMaxDirectories || std::uint64_t(count) * kDirectoryEntrySize > fntSize)
      return Fail("directory count of the file name table");
    std::vector<bool> seen(count);
    // The root counts as seen from the start, so no record can list it as a subdirectory.
    seen[0] = true;
    tree.directories.push_back({kRootDirectoryId, 0, "", "/"});
    // The list grows while it is being walked: AddDirectory appends, and the loop reaches the new
    // entries later, which makes the walk breadth first. Use indexes here, since an append can
    // move the elements and leave references dangling.
    for (std::uint32_t at = 0; at < tree.directories.size(); ++at) {
      NameTableDirectory entry;
      if (!table.ReadDirectory(tree.directories[at].id, entry)) return Fail("file name table");
      bool inside = table.ForEachRecord(entry, [&](const NameTableRecord& record) {
        return record.isDirectory ? AddDirectory(at, record, seen) : AddFile(at, record);
      });
      // Tested before the result of ForEachRecord, so that a precise message from a callback is
      // not replaced by the general one about the entry list.
      if (!problem.empty()) return false;
      if (!inside) return Fail("entry list of " + Printable(tree.DirectoryPath(at)) + " in the file name table");
    }
    return true;
  }

  bool ReadOverlays(int arm, HeaderField offsetField, HeaderField sizeField) {
    std::uint32_t offset = image.word(offsetField), size = image.word(sizeField);
    std::string what = "ARM" + std::to_string(arm) + " overlay table";
    // A size of 0 means the processor has no overlay table, which is valid.
    if (size == 0) return true;
    if (size % kOverlayTableEntrySize != 0 || size / kOverlayTableEntrySize > kMaxFileIds || !image.Holds(offset, size))
      return Fail(what);
    for (std::uint32_t index = 0; index < size / kOverlayTableEntrySize; ++index) {
      std::uint8_t id[4];
      if (!image.file.ReadAt(offset + index * kOverlayTableEntrySize + kOverlayFileIdOffset, id, sizeof id))
        return Fail(what);
      // Only the file id is read from the entry; the overlay's range comes from the file
      // allocation table, as for a file.
      TreeOverlay overlay{arm, index, LoadLe32(id), 0, 0};
      if (!Range(overlay.fileId, what, overlay.start, overlay.end)) return false;
      tree.overlays.push_back(overlay);
    }
    return true;
  }
};
}  // namespace

// Files in the root skip DirectoryPath, whose slash would otherwise be doubled.
std::string RomTree::FilePath(const TreeFile& file) const {
  return (file.directory == 0 ? std::string() : DirectoryPath(file.directory)) + "/" + file.name;
}

// Clears the tree first. On failure the tree may hold what was read up to that point, so use it
// only after true. ARM9 overlays come before those of ARM7 in the list.
bool ReadRomTree(RomImage& image, RomTree& tree, std::string& problem) {
  tree = RomTree{};
  TreeReader reader{image, tree, {}, {}};
  if (reader.ReadFat() && reader.Walk() && reader.ReadOverlays(9, hdr::arm9OverlayOffset, hdr::arm9OverlaySize) &&
      reader.ReadOverlays(7, hdr::arm7OverlayOffset, hdr::arm7OverlaySize))
    return true;
  problem = reader.problem;
  return false;
}

// Same read, but a failure is reported with the image's path instead of being handed back.
bool ReadRomTree(RomImage& image, RomTree& tree) {
  std::string problem;
  return ReadRomTree(image, tree, problem) || damaged(image.path, problem);
}
