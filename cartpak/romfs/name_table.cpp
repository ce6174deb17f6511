// The file name table: written from the file tree by the list phase, read
// from a finished image by modify mode and the inspector.  Reading goes
// sequentially through a small cache, so walking a list of thousands of short
// names costs a few reads instead of one per byte.
#include "romfs/name_table.h"

#include <algorithm>

#include "base/bytes.h"
#include "base/output_file.h"
#include "base/messages.h"
#include "romfs/file_tree.h"

namespace {
// Grows the vector first, then stores into its last two bytes; bits of the value above the low 16
// are dropped by the cast.
void AppendLe16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.resize(bytes.size() + 2);
  StoreLe16(&bytes[bytes.size() - 2], static_cast<std::uint16_t>(value));
}

void AppendRecord(std::vector<std::uint8_t>& bytes, std::string_view name, std::uint8_t flag) {
  bytes.push_back(static_cast<std::uint8_t>(name.size()) | flag);
  bytes.insert(bytes.end(), name.begin(), name.end());
}

void AppendEntryList(std::vector<std::uint8_t>& bytes, const RomDirectory& dir) {
  for (const RomItem* file = dir.firstFile; file; file = file->nextInDir)
    AppendRecord(bytes, EntryName(*file), 0);
  for (const RomDirectory* child = dir.firstChild; child; child = child->nextSibling) {
    AppendRecord(bytes, child->name, kEntryIsDirectory);
    AppendLe16(bytes, child->dirId);
  }
  bytes.push_back(0);
}


// Sequential reads from a start offset up to a limit.
class TableCursor {
 public:
  TableCursor(CheckedFile& rom, std::uint64_t offset, std::uint64_t end)
      : rom_(rom), offset_(offset), end_(std::min(end, rom.Size())) {}
  bool Read(void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i, ++offset_) {
      // Also true on the first read, because a cache of length 0 holds no offset.
      if (offset_ < cacheStart_ || offset_ >= cacheStart_ + cacheLength_) {
        // Checking at a refill is enough: the cache is cut at end_, so no cached byte lies beyond
        // it.
        if (offset_ >= end_) return false;
        cacheStart_ = offset_;
        cacheLength_ = std::size_t(std::min<std::uint64_t>(sizeof cache_, end_ - offset_));
        if (!rom_.ReadAt(offset_, cache_, cacheLength_)) return false;
      }
      bytes[i] = cache_[offset_ - cacheStart_];
    }
    return true;
  }

 private:
  CheckedFile& rom_;
  std::uint64_t offset_;
  std::uint64_t end_;
  std::uint8_t cache_[4096];
  std::uint64_t cacheStart_ = 0;
  std::size_t cacheLength_ = 0;
};
}  // namespace

bool NameTable::ReadDirectory(std::uint32_t directoryId, NameTableDirectory& entry) {
  std::uint8_t record[kDirectoryEntrySize];
  // The mask turns an id into an index: the id 0xF001 selects entry 1, at byte 8 of the table.
  TableCursor head(rom_, offset_ + std::uint64_t(directoryId & kDirectoryIndexMask) * kDirectoryEntrySize, end_);
  if (!head.Read(record, sizeof record)) return false;
  entry = {LoadLe32(record), LoadLe16(record + 4), LoadLe16(record + 6)};
  return true;
}

// A true result covers both the end of the list and a stop by the visitor, so a search has to
// record its hit inside the visitor.
bool NameTable::ForEachRecord(const NameTableDirectory& directory,
                              const std::function<bool(const NameTableRecord&)>& visit) {
  TableCursor list(rom_, offset_ + directory.listOffset, end_);
  std::uint32_t fileId = directory.firstFileId;
  NameTableRecord record;
  for (;;) {
    std::uint8_t kind;
    char name[kEntryNameLength];
    std::uint8_t id[2];
    if (!list.Read(&kind, 1)) return false;
    if (kind == 0) return true;
    std::size_t length = kind & kEntryNameLength;
    record.isDirectory = (kind & kEntryIsDirectory) != 0;
    // The masked length can't exceed the name buffer. Only directory records have two id bytes
    // behind the name.
    if (!list.Read(name, length) || (record.isDirectory && !list.Read(id, 2))) return false;
    record.name.assign(name, length);
    // Sub-directories don't advance the counter.
    record.id = record.isDirectory ? LoadLe16(id) : fileId++;
    if (!visit(record)) return true;
  }
}

std::vector<std::uint8_t> NameTableBytes(const FileTreeRecord& tree) {
  std::vector<std::uint8_t> bytes(tree.directories.size() * kDirectoryEntrySize);
  std::size_t at = 0;
  for (const RomDirectory& dir : tree.directories) {
    StoreLe32(&bytes[at], static_cast<std::uint32_t>(bytes.size()));
    StoreLe16(&bytes[at + 4], static_cast<std::uint16_t>(dir.firstFileId));
    StoreLe16(&bytes[at + 6], static_cast<std::uint16_t>(dir.parent ? dir.parent->dirId : tree.directoryCount));
    AppendEntryList(bytes, dir);
    at += kDirectoryEntrySize;
  }
  return bytes;
}

bool WriteNameTable(Diagnostics& diag, SpecModel& base, FileTreeRecord& tree, PhaseOutputs& outputs) {
  std::vector<std::uint8_t> bytes = NameTableBytes(tree);
  tree.nameTableSize = static_cast<std::uint32_t>(bytes.size());
  base.property.fileNameTableSize = tree.nameTableSize;
  trace(diag, "OutputFileNameTable  Size=%ld\n", static_cast<long>(bytes.size()));
  const std::string& path = base.property.FileName.value_or(std::string());
  return WriteWholeFile(outputs, path.c_str(), bytes.data(), bytes.size());
}
