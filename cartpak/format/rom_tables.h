// The tables of the ROM file system inside an image, as the list phase writes
// them and the image writer, modify mode and the inspector read them.
#pragma once

#include <cstddef>
#include <cstdint>

// File ids run from 0 to 0xEFFF, directory ids from 0xF000 (the root) to 0xFFFF;
// the low twelve bits of a directory id index the directory table.
constexpr std::uint32_t kMaxFileIds = 0xF000;
constexpr std::uint32_t kRootDirectoryId = 0xF000;
constexpr std::uint32_t kDirectoryIdEnd = 0x10000;
constexpr std::uint32_t kDirectoryIndexMask = 0xFFF;
constexpr std::uint32_t kMaxDirectories = 4096;
// The messages of a ROM file system past those limits.
constexpr const char* kMsgTooManyFiles = "Too many file entry, must be < 61440";
constexpr const char* kMsgTooManyDirectories = "Too many directory entry, must be < 4096";

// The file name table: a directory table (8 bytes per directory: entry list
// offset, first file id, parent id or, for the root, the directory count)
// followed by one entry list per directory: file records (length, name),
// sub-directory records (length | 0x80, name, directory id), then 0.
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::uint8_t kEntryIsDirectory = 0x80;
constexpr std::uint8_t kEntryNameLength = 0x7F;  // the length bits: names have up to 127 bytes

// The file allocation table: start and end offset per file id.
constexpr std::uint32_t kFileAllocEntrySize = 8;

// The overlay table: one entry per overlay, its 32-bit file id inside.
constexpr std::size_t kOverlayTableEntrySize = 32;
constexpr std::size_t kOverlayFileIdOffset = 24;
