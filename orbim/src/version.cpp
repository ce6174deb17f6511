/*
 * Hands out the version as a static string callers must not free.
 */
#include "orbim/orbim.h"

namespace Orbim {
ORBIM_API const char* Version() { return "1.0.0"; }
}  // namespace Orbim
