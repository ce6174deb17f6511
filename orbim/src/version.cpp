// The library's version is the project's, given by the build (ORBIM_VERSION).
#include "orbim/orbim.h"

namespace Orbim {
ORBIM_API const char* Version() { return ORBIM_VERSION; }
}  // namespace Orbim
