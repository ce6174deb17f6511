// cartinfo ls: the ROM file tree, one line per directory, file and overlay.
//
//        ID      OFFSET        SIZE  PATH
//     61440           -           -  /
//         4  0x00012A00        1234  /a.bin
//     61441           -           -  /data
//         0  0x00008000        1024  overlay ARM9 0
//
// With -l each file also shows its allocation range and where its entry
// lies in the file allocation table.
#include <cinttypes>
#include <cstdio>

#include "inspect/commands.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_tree.h"

namespace {
constexpr std::size_t kFatEntrySize = 8;

// Text and Json print the same tree, which ReadRomTree has already checked against the image, so
// no range is tested again here. The tree is held by reference and must outlive the lister.
struct Lister {
  const RomTree& tree;
  bool longList;

  // The address of the entry in the image, not its contents: with the table at 0x12000, id 4 gives
  // 0x12000 + 4 * 8 = 0x12020.
  std::uint64_t FatEntry(std::uint32_t id) const { return tree.fatOffset + std::uint64_t(id) * kFatEntrySize; }

  // The subtraction cannot wrap, because the reader refuses an entry whose end lies before its
  // start. The name is printed as it comes, so callers must pass it already escaped.
  void TextRange(std::uint32_t id, std::uint32_t start, std::uint32_t end, const std::string& name) const {
    std::printf("%10u  0x%08X  %10u", id, start, end - start);
    if (longList) std::printf("  0x%08X-0x%08X  0x%08" PRIX64, start, end, FatEntry(id));
    std::printf("  %s\n", name.c_str());
  }

  void Text() const {
    std::printf("%10s  %10s  %10s", "ID", "OFFSET", "SIZE");
    // 21 columns hold a range such as 0x00012A00-0x00012ED2: two numbers of 10 characters and the
    // dash.
    if (longList) std::printf("  %-21s  %-10s", "FAT RANGE", "FAT ENTRY");
    std::printf("  PATH\n");
    // Runs on across all directories instead of restarting: files are stored grouped in directory
    // order, so one pass pairs each file with its directory. A different order in the tree would
    // leave files unprinted.
    std::size_t file = 0;
    for (std::uint32_t d = 0; d < tree.directories.size(); ++d) {
      const std::string& dir = tree.DirectoryPath(d);
      std::printf("%10u  %10s  %10s", tree.directories[d].id, "-", "-");
      if (longList) std::printf("  %-21s  %-10s", "-", "-");
      std::printf("  %s\n", Printable(dir).c_str());
      // The root's own path is already "/", so it is replaced by nothing to give "/a.bin" and not
      // "//a.bin"; "/data" gives "/data/".
      std::string prefix = Printable(d == 0 ? "" : dir) + "/";
      for (; file < tree.files.size() && tree.files[file].directory == d; ++file) {
        const TreeFile& f = tree.files[file];
        TextRange(f.id, f.start, f.end, prefix + Printable(f.name));
      }
    }
    for (const TreeOverlay& o : tree.overlays)
      TextRange(o.fileId, o.start, o.end, "overlay ARM" + std::to_string(o.arm) + " " + std::to_string(o.index));
  }

  // Adds members to the object the caller has open. Numbers are decimal here, so offset 0x00012A00
  // appears as 76288.
  void JsonRange(JsonWriter& json, std::uint32_t id, std::uint32_t start, std::uint32_t end) const {
    json.Key("id"), json.Number(id);
    json.Key("offset"), json.Number(start);
    json.Key("size"), json.Number(end - start);
    if (!longList) return;
    json.Key("end"), json.Number(end);
    json.Key("fatEntry"), json.Number(FatEntry(id));
  }

  void Json() const {
    JsonWriter json(stdout);
    json.BeginObject();
    json.Key("files");
    json.BeginArray();
    for (const TreeFile& f : tree.files) {
      json.BeginObject();
      // The raw path, without Printable: the writer does its own escaping, and a second one would
      // change the name a reader gets back.
      json.Key("path"), json.String(tree.FilePath(f));
      JsonRange(json, f.id, f.start, f.end);
      json.EndObject();
    }
    json.EndArray();
    json.Key("directories");
    json.BeginArray();
    for (std::uint32_t d = 0; d < tree.directories.size(); ++d) {
      json.BeginObject();
      json.Key("path"), json.String(tree.DirectoryPath(d));
      json.Key("id"), json.Number(tree.directories[d].id);
      json.EndObject();
    }
    json.EndArray();
    json.Key("overlays");
    json.BeginArray();
    for (const TreeOverlay& o : tree.overlays) {
      json.BeginObject();
      json.Key("arm"), json.Number(std::uint64_t(o.arm));
      json.Key("index"), json.Number(o.index);
      JsonRange(json, o.fileId, o.start, o.end);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    json.Finish();
  }
};
}  // namespace

int LsCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  RomTree tree;
  if (!OpenRomImage(rom, image) || !ReadRomTree(image, tree)) return kInspectFailed;
  Lister lister{tree, options.longList};
  if (options.json)
    lister.Json();
  else
    lister.Text();
  return FlushStandardOutput() ? kInspectOk : kInspectFailed;
}
