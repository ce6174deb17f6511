// Modify mode.  The file to replace is found through the image's own file name
// table and file allocation table, and its bytes are overwritten by a source of
// exactly the same size; the finishing steps then renew the digests and the
// signature.  All of this happens on a pending copy of the image, renamed over
// it when everything has succeeded, so a failed or interrupted run leaves the
// image exactly as it was.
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

#include "base/bytes.h"
#include "base/checked_file.h"
#include "base/messages.h"
#include "base/phase_outputs.h"
#include "header/rom_header.h"
#include "romfs/name_table.h"

namespace {
constexpr const char* kMsgOpenRom = "cannot open specified SRL file. %s\n";
constexpr const char* kMsgNoFile = "specified file is none.\n";
constexpr const char* kMsgOpenSource = "cannot open specified source. (%s)\n";
constexpr const char* kMsgSize =
    "sizeof specified source is not equal to destination. (expected exactly %d BYTEs)\n";
constexpr const char* kMsgWrite = "cannot write specified source. (%s)\n";
constexpr const char* kRomScheme = "rom:/";
constexpr std::size_t kRomSchemeLength = 5;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string PathInRom(const char* romPath) {
  std::string path = romPath;
  if (strncasecmp(path.c_str(), kRomScheme, kRomSchemeLength) == 0) path.erase(0, kRomSchemeLength);
  if (!path.empty() && path[0] == '/') path.erase(0, 1);
  return path;
}

struct Entry {
  bool found = false;
  bool isDirectory = false;
  std::uint32_t id = 0;  // file id, or directory id of a sub-directory
};

// The first record of the directory named like the component.
bool FindInDirectory(NameTable& table, std::uint32_t directory, const std::string& component, Entry& entry) {
  NameTableDirectory head;
  if (!table.ReadDirectory(directory, head)) return false;
  bool read = table.ForEachRecord(head, [&](const NameTableRecord& record) {
    if (record.name.size() != component.size() ||
        strncasecmp(record.name.data(), component.c_str(), component.size()) != 0)
      return true;
    entry = {true, record.isDirectory, record.id};
    return false;
  });
  return read && entry.found;
}

// The file id named by the path, walking down from the root directory.
bool FindFileId(Diagnostics& diag, CheckedFile& rom, const char* romFile, std::uint32_t fnt, const std::string& path,
                std::uint32_t& fileId) {
  NameTable table(rom, fnt, rom.Size());
  std::uint32_t directory = 0;
  for (std::size_t at = 0;;) {
    std::size_t end = at;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    bool more = end < path.size();
    Entry entry;
    if (!FindInDirectory(table, directory, path.substr(at, end - at), entry) ||
        entry.isDirectory != more)
      return rom.ReadFailed() ? error(diag, kMsgCantReadFile, romFile) : error(diag, kMsgNoFile);
    if (!more) {
      fileId = entry.id;
      return true;
    }
    while (end < path.size() && IsSeparator(path[end])) ++end;
    directory = entry.id;
    at = end;
  }
}

bool CopySource(Diagnostics& diag, CheckedFile& rom, CheckedFile& source, const char* srcFile, std::uint64_t start) {
  std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(source.Size(), kCopyChunkSize)));
  for (std::uint64_t done = 0; done < source.Size();) {
    std::size_t count = std::size_t(std::min<std::uint64_t>(source.Size() - done, buffer.size()));
    if (!source.ReadAt(done, buffer.data(), count) || !rom.WriteAt(start + done, buffer.data(), count))
      return error(diag, kMsgWrite, srcFile);
    done += count;
  }
  return true;
}

bool ReplaceFile(Diagnostics& diag, CheckedFile& rom, const char* romFile, const std::string& path, const char* srcFile,
                 DigestRange& replaced) {
  std::uint8_t header[kRomHeaderShortSize];
  if (!rom.ReadAt(0, header, sizeof header)) return BadImageRead(diag, rom, romFile, "header");
  std::uint32_t fileId = 0;
  if (!FindFileId(diag, rom, romFile, LoadLe32(header + hdr::fntOffset.offset), path, fileId)) return false;
  // A name table may hold more files than the allocation table has entries:
  // the entry of such an id would be read from whatever follows the table.
  if (fileId >= LoadLe32(header + hdr::fatSize.offset) / 8)
    return error(diag, kMsgDamagedRom, romFile, "file allocation table");
  std::uint8_t range[8];
  if (!rom.ReadAt(LoadLe32(header + hdr::fatOffset.offset) + std::uint64_t(fileId) * 8, range, sizeof range))
    return BadImageRead(diag, rom, romFile, "file allocation table");
  std::uint32_t start = LoadLe32(range), end = LoadLe32(range + 4);
  if (end < start || !rom.Contains(start, end - start))
    return error(diag, kMsgDamagedRom, romFile, "file allocation entry");
  CheckedFile source;
  if (!source.Open(srcFile, false)) return error(diag, kMsgOpenSource, srcFile);
  if (source.Size() != end - start) return error(diag, kMsgSize, int(end - start));
  replaced = {start, end - start};
  return CopySource(diag, rom, source, srcFile, start);
}
}  // namespace

// The image must be one the user may change: a copy is renamed over it.  The
// copy is written through the descriptor it was made with.
std::optional<ModifiedRom> ModifyRom(Diagnostics& diag, PhaseOutputs& outputs, const char* romFile,
                                     const char* romPath, const char* srcFile) {
  CheckedFile rom;
  if (!rom.Open(romFile, true)) return error(diag, kMsgOpenRom, romFile), std::nullopt;
  rom.Close();
  ModifiedRom modified;
  if (!(modified.copy = outputs.BeginCopy(romFile))) return std::nullopt;
  if (!rom.Share(modified.copy->fd())) return error(diag, kMsgOpenRom, romFile), std::nullopt;
  if (!ReplaceFile(diag, rom, romFile, PathInRom(romPath), srcFile, modified.replaced)) return std::nullopt;
  return modified;
}
