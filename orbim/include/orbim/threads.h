// The default of how many threads one conversion's parallel steps may use,
// for callers that give no count of their own (CDefaultColorProcessor::
// SetThreadCount, EncodeSettings::threads).  The output is the same for any
// count.
#pragma once

#include "orbim/export.h"

namespace Orbim {

inline constexpr char kThreadsVariable[] = "ORBIM_THREADS";

// The thread count of a conversion whose caller set none: ORBIM_THREADS when
// it holds a number from 1 to 256, otherwise the number of cores (at most
// 256).  Read at each call.
ORBIM_API unsigned DefaultThreadCount();

}  // namespace Orbim
