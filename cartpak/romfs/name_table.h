// The file name table (its layout is in format/rom_tables.h).  The list phase
// writes it from the file tree.  Reading it from a finished image gives the
// directory table entry of a directory and the records of its entry list:
// modify mode looks one path up through it; the inspector walks the whole tree.
//
// The image may be damaged or hostile, so every read is checked against the
// file and against the end of the table the caller names, and a walk never
// allocates by a length or count read out of the image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/checked_file.h"
#include "format/rom_tables.h"

// One entry of the directory table.
struct NameTableDirectory {
  std::uint32_t listOffset;   // entry list, from the start of the table
  std::uint16_t firstFileId;
  std::uint16_t parent;       // the parent's id; for the root, the number of directories
};

// One record of an entry list.
struct NameTableRecord {
  bool isDirectory;
  std::string name;
  std::uint32_t id;  // the file id counted from the directory's first, or the sub-directory's id
};

class NameTable {
 public:
  // The table at `offset` of the image; reads never reach `end` (an offset of
  // the image) or beyond the file.
  NameTable(CheckedFile& rom, std::uint64_t offset, std::uint64_t end) : rom_(rom), offset_(offset), end_(end) {}

  // The directory table entry of a directory id; false when it lies outside.
  bool ReadDirectory(std::uint32_t directoryId, NameTableDirectory& entry);
  // Hands the directory's records to `visit` in table order until the list
  // ends or `visit` returns false; false when a read leaves the table.
  bool ForEachRecord(const NameTableDirectory& directory,
                     const std::function<bool(const NameTableRecord&)>& visit);

 private:
  CheckedFile& rom_;
  std::uint64_t offset_;
  std::uint64_t end_;
};

struct SpecModel;
struct FileTreeRecord;

// The name table bytes of a file tree.
std::vector<std::uint8_t> NameTableBytes(const FileTreeRecord& tree);
class PhaseOutputs;
// Writes the tree's name table to the Property FileName file, a new output of
// the phase, and records its size in the tree and the base model.
bool WriteNameTable(Diagnostics& diag, SpecModel& base, FileTreeRecord& tree, PhaseOutputs& outputs);
