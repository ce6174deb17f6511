// The ROM file tree of an image, read from its file name table, its file
// allocation table and its overlay tables: every directory with its id, every
// file with its id and allocation range, every overlay with its file id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inspect/rom_image.h"

struct TreeDirectory {
  std::uint32_t id;
  std::uint32_t parent;  // index into RomTree::directories; the root is its own parent
  std::string name;      // the record's name ("" for the root)
  std::string path;      // "/" for the root, else "/a/b"
};

// Longest ROM path the inspector accepts: far beyond what a list file can
// carry, and it keeps the paths of 4096 directories within a few megabytes.
constexpr std::size_t kMaxRomPath = 4096;

struct TreeFile {
  std::uint32_t id;
  std::uint32_t directory;  // index into RomTree::directories
  std::string name;
  std::uint32_t start, end;  // allocation range
};

struct TreeOverlay {
  int arm;              // 9 or 7
  std::uint32_t index;  // entry of the processor's overlay table
  std::uint32_t fileId;
  std::uint32_t start, end;
};

struct RomTree {
  // Directories in walk order (the root first; a parent always before its
  // children); each directory's files follow each other in `files`.
  std::vector<TreeDirectory> directories;
  std::vector<TreeFile> files;
  std::vector<TreeOverlay> overlays;
  std::uint32_t fatEntries = 0;
  std::uint64_t fatOffset = 0;

  const std::string& DirectoryPath(std::uint32_t index) const { return directories[index].path; }
  // "/a/b.bin".
  std::string FilePath(const TreeFile& file) const;
};

// Reads the tree; false after a message naming what is out of range.  The
// walk visits each directory once (a directory listed twice, which could
// make the tree a cycle, is refused), and the counts it holds are bounded by
// the id ranges, not by what the image claims.
bool ReadRomTree(RomImage& image, RomTree& tree);
// The same without a message: `problem` names what is out of range.
bool ReadRomTree(RomImage& image, RomTree& tree, std::string& problem);
