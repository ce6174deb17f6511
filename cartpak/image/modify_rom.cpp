// Modify mode.  The file to replace is found through the image's own file name
// table and file allocation table, and its bytes are overwritten in place by a
// source of exactly the same size; the finishing steps then renew the digests
// and the signature.
//
// The image may be damaged or hostile, so the tables are walked through
// checked reads (a walk ends at the end of the file at the latest), the range
// found is checked against the file before anything is written, and the source
// is streamed through a bounded buffer rather than loaded by a size taken from
// the image.
#include "image/modify_rom.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/checked_file.h"
#include "base/messages.h"
#include "header/rom_header.h"

namespace {
constexpr const char* kMsgOpenRom = "cannot open specified SRL file. %s\n";
constexpr const char* kMsgNoFile = "specified file is none.\n";
constexpr const char* kMsgOpenSource = "cannot open specified source. (%s)\n";
constexpr const char* kMsgSize =
    "sizeof specified source is not equal to destination. (expected exactly %d BYTEs)\n";
constexpr const char* kMsgWrite = "cannot write specified source. (%s)\n";
constexpr const char* kRomScheme = "rom:/";
constexpr std::size_t kRomSchemeLength = 5;
constexpr std::uint8_t kEntryIsDirectory = 0x80;
constexpr std::uint8_t kEntryNameLength = 0x7F;
constexpr std::uint32_t kDirectoryIndexMask = 0xFFF;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string PathInRom(const char* romPath) {
  std::string path = romPath;
  if (strncasecmp(path.c_str(), kRomScheme, kRomSchemeLength) == 0) path.erase(0, kRomSchemeLength);
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  return path;
}

// Sequential reads of the name table through a small cache.
class TableCursor {
 public:
  TableCursor(CheckedFile& rom, std::uint64_t offset) : rom_(rom), offset_(offset) {}
  bool Read(void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i, ++offset_) {
      if (offset_ < cacheStart_ || offset_ >= cacheStart_ + cacheLength_) {
        cacheStart_ = offset_;
        cacheLength_ = std::size_t(std::min<std::uint64_t>(sizeof cache_, rom_.Size() - std::min(rom_.Size(), offset_)));
        if (cacheLength_ == 0 || !rom_.ReadAt(offset_, cache_, cacheLength_)) return false;
      }
      bytes[i] = cache_[offset_ - cacheStart_];
    }
    return true;
  }

 private:
  CheckedFile& rom_;
  std::uint64_t offset_;
  std::uint8_t cache_[4096];
  std::uint64_t cacheStart_ = 0;
  std::size_t cacheLength_ = 0;
};

struct Entry {
  bool found = false;
  bool isDirectory = false;
  std::uint32_t id = 0;  // file id, or directory id of a sub-directory
};

// The first record of the directory named like the component.
bool FindInDirectory(CheckedFile& rom, std::uint32_t fnt, std::uint32_t directory,
                     const std::string& component, Entry& entry) {
  std::uint8_t record[8];
  TableCursor head(rom, fnt + std::uint64_t(directory & kDirectoryIndexMask) * 8);
  if (!head.Read(record, sizeof record)) return false;
  TableCursor list(rom, fnt + std::uint64_t(LoadLe32(record)));
  std::uint32_t fileId = LoadLe16(record + 4);
  for (;;) {
    std::uint8_t kind;
    char name[kEntryNameLength + 1];
    std::uint8_t id[2];
    if (!list.Read(&kind, 1) || kind == 0) return false;
    std::size_t length = kind & kEntryNameLength;
    bool isDirectory = (kind & kEntryIsDirectory) != 0;
    if (!list.Read(name, length) || (isDirectory && !list.Read(id, 2))) return false;
    if (length == component.size() && strncasecmp(name, component.c_str(), length) == 0) {
      entry = {true, isDirectory, isDirectory ? LoadLe16(id) : fileId};
      return true;
    }
    if (!isDirectory) ++fileId;
  }
}

// The file id named by the path, walking down from the root directory.
bool FindFileId(CheckedFile& rom, std::uint32_t fnt, const std::string& path, std::uint32_t& fileId) {
  std::uint32_t directory = 0;
  for (std::size_t at = 0;;) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    bool more = end < path.size();
    Entry entry;
    if (!FindInDirectory(rom, fnt, directory, path.substr(at, end - at), entry) ||
        entry.isDirectory != more)
      return error(kMsgNoFile);
    if (!more) {
      fileId = entry.id;
      return true;
    }
    while (end < path.size() && IsSeparator(path[end])) ++end;
    directory = entry.id;
    at = end;
  }
}

bool CopySource(CheckedFile& rom, CheckedFile& source, const char* srcFile, std::uint64_t start) {
  std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(source.Size(), kCopyChunkSize)));
  for (std::uint64_t done = 0; done < source.Size();) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(source.Size() - done, buffer.size()));
    if (!source.ReadAt(done, buffer.data(), count) || !rom.WriteAt(start + done, buffer.data(), count))
      return error(kMsgWrite, srcFile);
    done += count;
  }
  return true;
}

bool ReplaceFile(CheckedFile& rom, const char* romFile, const std::string& path, const char* srcFile) {
  std::uint8_t header[kRomHeaderShortSize];
  if (!rom.ReadAt(0, header, sizeof header)) return error(kMsgDamagedRom, romFile, "header");
  std::uint32_t fileId = 0;
  if (!FindFileId(rom, LoadLe32(header + hdr::fntOffset.offset), path, fileId)) return false;
  std::uint8_t range[8];
  if (!rom.ReadAt(LoadLe32(header + hdr::fatOffset.offset) + std::uint64_t(fileId) * 8, range, sizeof range))
    return error(kMsgDamagedRom, romFile, "file allocation table");
  std::uint32_t start = LoadLe32(range), end = LoadLe32(range + 4);
  if (end < start || !rom.Contains(start, end - start))
    return error(kMsgDamagedRom, romFile, "file allocation entry");
  CheckedFile source;
  if (!source.Open(srcFile, false)) return error(kMsgOpenSource, srcFile);
  if (source.Size() != end - start) return error(kMsgSize, int(end - start));
  return CopySource(rom, source, srcFile, start);
}
}  // namespace

bool ModifyRom(const char* romFile, const char* romPath, const char* srcFile) {
  CheckedFile rom;
  if (!rom.Open(romFile, true)) return error(kMsgOpenRom, romFile);
  bool ok = ReplaceFile(rom, romFile, PathInRom(romPath), srcFile);
  if (!rom.Close() && ok) return error(kMsgCantWriteFile, romFile);
  return ok;
}
