// The ROM file tree: file ids, directory ids, the directory tree and the final
// item order.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "format/rom_tables.h"
#include "romspec/spec_model.h"

constexpr std::size_t kMaxEntryNameLength = kEntryNameLength;

struct RomDirectory;

// A name inside one directory: exactly one of the two is set.
struct DirectoryEntry {
  RomDirectory* directory = nullptr;
  RomItem* file = nullptr;
};

struct RomDirectory {
  std::string name;                     // as first met; "/" for the root
  std::uint32_t dirId = 0;
  std::uint32_t firstFileId = 0;        // next free file id when the directory was created
  RomDirectory* parent = nullptr;
  RomDirectory* firstChild = nullptr;   // sub-directories in creation order
  RomDirectory* lastChild = nullptr;
  RomDirectory* nextSibling = nullptr;
  RomItem* firstFile = nullptr;         // files in insertion order, linked by nextInDir
  RomItem* lastFile = nullptr;
  RomDirectory* next = nullptr;         // creation order over the whole tree
  // Files and sub-directories by name with letters folded to lower case,
  // while the tree is built (emptied once it is complete).
  std::unordered_map<std::string, DirectoryEntry> entries;
};

// Made by BuildFileTree; read by the name table writer, the layout (file
// count = file allocation entries), the header and the list file.
struct FileTreeRecord {
  std::deque<RomDirectory> directories;  // creation order; the root is the front
  std::uint32_t directoryCount = 0;
  std::uint32_t fileCount = 0;           // file ids given out
  std::uint32_t nameTableSize = 0;       // set by WriteNameTable
};


// Checks ROM paths, gives file and directory ids, builds the tree and relinks
// the base model's items in layout order: MirdaRom area first, then ROM path
// order, in which items without a ROM path (the segments) come first in
// declaration order and the others follow by directory part, then by path,
// letters compared without regard to case.  Returns the tree, or nothing after
// the failing check's message.
std::optional<FileTreeRecord> BuildFileTree(Diagnostics& diag, SpecModel& base, const SpecModel& ltd);
// The name of a named item in its directory: its ROM path after the last "/".
std::string_view EntryName(const RomItem& item);
