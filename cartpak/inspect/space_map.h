// The map of an image: its whole span (the capacity, or the image where it
// is larger) as one strip, then the image alone as a strip of rows, each row
// an equal stretch of offsets; each piece of the space a rectangle coloured
// by its kind with a tooltip naming it, its offset and size, labelled where
// the label fits; the title and game code above, a legend of the kinds with
// the used and free bytes below.  A plain SVG: no scripts, no styles from
// outside.
//
//   <svg xmlns="http://www.w3.org/2000/svg" width="960" height="..." ...>
//   <title>Map of SAMPLETITLE (SMPJ)</title>
//   <rect x="16.00" y="56" width="0.15" height="26" fill="#..." data-kind="file"
//    data-offset="62464" data-bytes="6144"><title>/data/levels/level1.dat: ...</title></rect>
//
// Each rectangle carries the offset and byte count it stands for, so a reader
// can check that the rectangles of each strip (<g class="capacity">, <g
// class="image">) tile it.
#pragma once

#include <string>

#include "inspect/rom_image.h"
#include "inspect/rom_space.h"

struct MapCaption {
  std::string titleName;  // as the header holds them, escaped here
  std::string gameCode;
};

// The title name and game code of the image's header.
MapCaption CaptionOf(const RomImage& image);

// The colour of a kind, as the map and the report's tables show it.
const char* AreaColour(AreaKind kind);

// The SVG element; a standalone file puts nothing before it.
std::string SpaceMapSvg(const RomSpace& space, const MapCaption& caption);
