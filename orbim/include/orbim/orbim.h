// Orbim: converts RGBA pictures into the handheld's texture types.
// The umbrella header: includes every public header of the library.
#pragma once

#include "orbim/color_palette.h"
#include "orbim/color_processor.h"
#include "orbim/data.h"
#include "orbim/encode.h"
#include "orbim/export.h"
#include "orbim/image.h"
#include "orbim/quality_color_processor.h"
#include "orbim/setting_words.h"
#include "orbim/texture.h"
#include "orbim/threads.h"
#include "orbim/xtf.h"
#include "orbim/xtf_decoder.h"
