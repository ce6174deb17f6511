// cartinfo du: where the space of the image goes, by kind and by directory,
// largest first within each level, each area with its bytes and its share of
// the capacity.  Levels below the first are shown to the depth asked for
// (default 1: the first level and what each of its areas holds).
//
//   capacity  16777216 bytes (128M)
//   used        561152 bytes    3.34%
//   free      16216064 bytes   96.66%
//
//          BYTES  PERCENT  KIND       AREA
//       16216064   96.66%  free       free
//         465920    2.78%  gap        alignment gaps
//          18151    0.11%  directory  /
//          16929    0.10%  directory    /data
#include <cinttypes>
#include <cstdio>

#include "inspect/commands.h"
#include "inspect/inspect_messages.h"
#include "inspect/json_writer.h"
#include "inspect/rom_space.h"

namespace {
constexpr int kPercentDecimals = 2;

struct SpaceReport {
  const RomSpace& space;
  int depth;

  void TextArea(std::uint32_t a, int level) const {
    const SpaceArea& area = space.areas[a];
    std::printf("%14" PRIu64 "  %6.*f%%  %-9s  %*s%s\n", area.bytes, kPercentDecimals, space.Percent(area.bytes),
                AreaKindName(area.kind), 2 * level, "", Printable(area.path).c_str());
    if (level < depth)
      for (std::uint32_t child : area.children) TextArea(child, level + 1);
  }

  void Text() const {
    std::printf("capacity %14" PRIu64 " bytes (%s)\n", space.capacity, space.capacityName.c_str());
    std::printf("used     %14" PRIu64 " bytes  %6.*f%%\n", space.used(), kPercentDecimals,
                space.Percent(space.used()));
    std::printf("free     %14" PRIu64 " bytes  %6.*f%%\n", space.free(), kPercentDecimals,
                space.Percent(space.free()));
    if (space.used() > space.capacity)
      std::printf("over     %14" PRIu64 " bytes beyond the capacity\n", space.used() - space.capacity);
    std::printf("\n");
    std::printf("%14s  %7s  %-9s  %s\n", "BYTES", "PERCENT", "KIND", "AREA");
    for (std::uint32_t a : space.top) TextArea(a, 0);
  }

  void JsonArea(JsonWriter& json, std::uint32_t a, int level) const {
    const SpaceArea& area = space.areas[a];
    json.BeginObject();
    json.Key("kind"), json.String(AreaKindName(area.kind));
    json.Key("path"), json.String(area.path);
    json.Key("bytes"), json.Number(area.bytes);
    json.Key("percent"), json.Fixed(space.Percent(area.bytes), kPercentDecimals);
    if (level < depth && !area.children.empty()) {
      json.Key("children");
      json.BeginArray();
      for (std::uint32_t child : area.children) JsonArea(json, child, level + 1);
      json.EndArray();
    }
    json.EndObject();
  }

  void Json() const {
    JsonWriter json(stdout);
    json.BeginObject();
    json.Key("capacity"), json.Number(space.capacity);
    json.Key("used"), json.Number(space.used());
    json.Key("free"), json.Number(space.free());
    json.Key("areas");
    json.BeginArray();
    for (std::uint32_t a : space.top) JsonArea(json, a, 0);
    json.EndArray();
    json.EndObject();
    json.Finish();
  }
};
}  // namespace

int DuCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  RomTree tree;
  RomSpace space;
  if (!OpenRomImage(rom, image) || !ReadRomSpace(image, tree, space)) return kInspectFailed;
  SpaceReport report{space, options.depth};
  if (options.json)
    report.Json();
  else
    report.Text();
  return FlushStandardOutput() ? kInspectOk : kInspectFailed;
}
