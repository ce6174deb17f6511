// Orbim: converts RGBA pictures into the handheld's texture types.
// The umbrella header: includes every public header of the library.
#pragma once

#include "orbim/export.h"
