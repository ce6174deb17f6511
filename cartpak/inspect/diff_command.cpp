// cartinfo diff: what changed between two images.  The header fields that
// differ, decoded, with both values; then every area that both images name
// the same way (a ROM path as ls prints it, an overlay, a module, a table),
// compared by its bytes: added, removed, changed, or moved (the same bytes at
// another offset); then the image sizes.  Nothing is printed for identical
// images, and the status is cmp's: 0 identical, 1 different, 2 trouble.
//
//   header   romVersion: 0x00 (0) -> 0x01 (1)
//   changed  /data/levels/level2.dat: 0x00010C00, 2593 bytes -> 0x00010C00, 2593 bytes
//   added    /data/new.bin: 0x00013A00, 100 bytes
//   moved    /docs/readme.txt: 0x00013800 -> 0x00013A00, 291 bytes
//   size     561152 -> 562176 bytes
//
// Both images are first compared whole, block by block; an area at the same
// range in both is read again only when a block it touches differs, so an
// image against a rebuild of itself costs about two reads of it.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/checked_file.h"
#include "base/messages.h"
#include "inspect/commands.h"
#include "inspect/header_fields.h"
#include "inspect/header_values.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_space.h"

namespace {
constexpr std::uint64_t kCompareBlock = 4096;
constexpr const char* kUnclaimedBytes = "bytes outside every area";

// One image of the two, read whole.
struct Side {
  RomImage image;
  RomTree tree;
  RomSpace space;
};

// Which blocks of the two images' common length differ.
class BlockDifferences {
 public:
  // False when a read fails.
  bool Scan(RomImage& a, RomImage& b) {
    std::uint64_t common = std::min(a.file.Size(), b.file.Size());
    differs_.assign(std::size_t((common + kCompareBlock - 1) / kCompareBlock), false);
    std::vector<std::uint8_t> left(kCopyChunkSize), right(kCopyChunkSize);
    for (std::uint64_t at = 0; at < common; at += kCopyChunkSize) {
      std::size_t count = std::size_t(std::min<std::uint64_t>(kCopyChunkSize, common - at));
      if (!a.file.ReadAt(at, left.data(), count) || !b.file.ReadAt(at, right.data(), count)) return false;
      if (std::memcmp(left.data(), right.data(), count) == 0) continue;
      for (std::size_t block = 0; block < count; block += kCompareBlock) {
        std::size_t n = std::min<std::size_t>(kCompareBlock, count - block);
        if (std::memcmp(&left[block], &right[block], n) != 0) differs_[std::size_t((at + block) / kCompareBlock)] = true;
      }
    }
    return true;
  }

  bool Any() const { return std::find(differs_.begin(), differs_.end(), true) != differs_.end(); }

  // False when a block of [start, end) differs or lies beyond the common length.
  bool Same(std::uint64_t start, std::uint64_t end) const {
    for (std::uint64_t block = start / kCompareBlock; block * kCompareBlock < end; ++block)
      if (block >= differs_.size() || differs_[std::size_t(block)]) return false;
    return true;
  }

 private:
  std::vector<bool> differs_;
};

struct FieldChange {
  const char* field;
  std::string before, after;
};

struct AreaChange {
  std::string path;
  const char* change;  // "added", "removed", "changed", "moved"
  const SpaceArea* before;  // null for an added area
  const SpaceArea* after;   // null for a removed one
};

struct Differ {
  Side& old;
  Side& now;
  BlockDifferences blocks;
  std::vector<FieldChange> fields;
  std::vector<AreaChange> areas;
  bool failed = false;  // a read failed

  void Header() {
    for (const FieldInfo& info : HeaderFieldTable()) {
      if (!old.image.header.has(info.field) || !now.image.header.has(info.field)) continue;
      if (std::memcmp(old.image.header.at(info.field), now.image.header.at(info.field), info.field.width) == 0) continue;
      fields.push_back({info.name, DecodedField(old.image, info), DecodedField(now.image, info)});
    }
  }

  // The same bytes at [a, a + size) of the old image and [b, b + size) of the new.
  bool SameBytes(std::uint64_t a, std::uint64_t b, std::uint64_t size) {
    if (a == b && blocks.Same(a, a + size)) return true;
    std::vector<std::uint8_t> left(std::size_t(std::min<std::uint64_t>(size, kCopyChunkSize))), right(left.size());
    for (std::uint64_t done = 0; done < size; done += left.size()) {
      std::size_t count = std::size_t(std::min<std::uint64_t>(left.size(), size - done));
      if (!old.image.file.ReadAt(a + done, left.data(), count) || !now.image.file.ReadAt(b + done, right.data(), count))
        return failed = true, false;
      if (std::memcmp(left.data(), right.data(), count) != 0) return false;
    }
    return true;
  }

  void Compare(const SpaceArea& before, const SpaceArea& after) {
    std::uint64_t size = before.end - before.start;
    if (size != after.end - after.start || !SameBytes(before.start, after.start, size))
      areas.push_back({before.path, "changed", &before, &after});
    else if (before.start != after.start)
      areas.push_back({before.path, "moved", &before, &after});
  }

  // Areas matched by name; where a crafted image names two alike, the first
  // of each name is matched and the others count as added or removed.
  void Areas() {
    std::unordered_map<std::string_view, std::size_t> byPath;
    std::vector<bool> matched(old.space.areas.size());
    for (std::size_t a = 0; a < old.space.areas.size(); ++a)
      if (old.space.areas[a].claimed) byPath.emplace(old.space.areas[a].path, a);
    for (const SpaceArea& area : now.space.areas) {
      if (!area.claimed) continue;
      auto found = byPath.find(area.path);
      if (found == byPath.end() || matched[found->second]) {
        areas.push_back({area.path, "added", nullptr, &area});
        continue;
      }
      matched[found->second] = true;
      // The ROM header's bytes are told field by field, unless no field differs.
      if (area.path != kRomHeaderAreaName || fields.empty()) Compare(old.space.areas[found->second], area);
    }
    for (std::size_t a = 0; a < old.space.areas.size(); ++a)
      if (old.space.areas[a].claimed && !matched[a])
        areas.push_back({old.space.areas[a].path, "removed", &old.space.areas[a], nullptr});
    std::sort(areas.begin(), areas.end(), [](const AreaChange& a, const AreaChange& b) {
      if (a.path != b.path) return a.path < b.path;
      return (a.before ? a.before->start : ~0ull) < (b.before ? b.before->start : ~0ull);
    });
  }

  bool Different() const {
    return !fields.empty() || !areas.empty() || old.image.file.Size() != now.image.file.Size() || blocks.Any();
  }
};

std::string Offset(const SpaceArea* area) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, area->start);
  return text;
}

std::string Range(const SpaceArea* area) {
  return Offset(area) + ", " + std::to_string(area->end - area->start) + " bytes";
}

void PrintText(const Differ& d) {
  for (const FieldChange& f : d.fields)
    std::printf("%-8s %s: %s -> %s\n", "header", f.field, f.before.c_str(), f.after.c_str());
  for (const AreaChange& a : d.areas) {
    std::string what = Printable(a.path) + ": ";
    if (!a.before)
      what += Range(a.after);
    else if (!a.after)
      what += Range(a.before);
    else if (std::strcmp(a.change, "moved") == 0)
      what += Offset(a.before) + " -> " + Range(a.after);
    else
      what += Range(a.before) + " -> " + Range(a.after);
    std::printf("%-8s %s\n", a.change, what.c_str());
  }
  if (d.fields.empty() && d.areas.empty() && d.blocks.Any()) std::printf("%-8s %s\n", "changed", kUnclaimedBytes);
  std::uint64_t before = d.old.image.file.Size(), after = d.now.image.file.Size();
  if (before != after) std::printf("%-8s %" PRIu64 " -> %" PRIu64 " bytes\n", "size", before, after);
}

void JsonArea(JsonWriter& json, const SpaceArea* area) {
  if (!area) return json.Null();
  json.BeginObject();
  if (area->fileId != kNoArea) json.Key("id"), json.Number(area->fileId);
  json.Key("offset"), json.Number(area->start);
  json.Key("size"), json.Number(area->end - area->start);
  json.EndObject();
}

void PrintJson(const Differ& d) {
  JsonWriter json(stdout);
  json.BeginObject();
  json.Key("identical"), json.Bool(!d.Different());
  json.Key("header");
  json.BeginArray();
  for (const FieldChange& f : d.fields) {
    json.BeginObject();
    json.Key("field"), json.String(f.field);
    json.Key("old"), json.String(f.before);
    json.Key("new"), json.String(f.after);
    json.EndObject();
  }
  json.EndArray();
  json.Key("files");
  json.BeginArray();
  for (const AreaChange& a : d.areas) {
    json.BeginObject();
    json.Key("path"), json.String(a.path);
    json.Key("change"), json.String(a.change);
    json.Key("old"), JsonArea(json, a.before);
    json.Key("new"), JsonArea(json, a.after);
    json.EndObject();
  }
  if (d.fields.empty() && d.areas.empty() && d.blocks.Any()) {
    json.BeginObject();
    json.Key("path"), json.String(kUnclaimedBytes);
    json.Key("change"), json.String("changed");
    json.EndObject();
  }
  json.EndArray();
  json.Key("size");
  json.BeginObject();
  json.Key("old"), json.Number(d.old.image.file.Size());
  json.Key("new"), json.Number(d.now.image.file.Size());
  json.EndObject();
  json.EndObject();
  json.Finish();
}
// A read of the two images failed: the image whose read it was and the
// system's reason (the second image is read only after the first succeeded).
int ReadTrouble(const Side& old, const std::string& before, const Side& now, const std::string& after) {
  const bool first = old.image.file.ReadFailed() || !now.image.file.ReadFailed();
  const int reason = (first ? old : now).image.file.ReadErrno();
  complain("%s: %s", Printable(first ? before : after).c_str(), SystemReason(reason));
  return kInspectTrouble;
}
}  // namespace

int DiffCommand(const std::string& before, const std::string& after, const InspectOptions& options) {
  Side old, now;
  if (!OpenRomImage(before, old.image) || !ReadRomSpace(old.image, old.tree, old.space) ||
      !OpenRomImage(after, now.image) || !ReadRomSpace(now.image, now.tree, now.space))
    return kInspectTrouble;
  Differ differ{old, now, {}, {}, {}};
  if (!differ.blocks.Scan(old.image, now.image)) return ReadTrouble(old, before, now, after);
  if (differ.Different()) {
    differ.Header();
    differ.Areas();
  }
  if (differ.failed) return ReadTrouble(old, before, now, after);
  if (options.json)
    PrintJson(differ);
  else
    PrintText(differ);
  if (!FlushStandardOutput()) return kInspectTrouble;
  return differ.Different() ? kInspectFailed : kInspectOk;
}
