// cartinfo map: the map of the image (inspect/space_map.h) as an SVG file.
#include "inspect/commands.h"
#include "inspect/markup.h"
#include "inspect/rom_space.h"
#include "inspect/space_map.h"

int MapCommand(const std::string& rom, const InspectOptions& options) {
  RomImage image;
  RomTree tree;
  RomSpace space;
  if (!OpenRomImage(rom, image) || !ReadRomSpace(image, tree, space)) return kInspectFailed;
  return WriteDocument(options.output, SpaceMapSvg(space, CaptionOf(image))) ? kInspectOk : kInspectFailed;
}
