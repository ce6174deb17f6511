// The environment variable that sets how many threads one conversion's
// parallel steps may use: a number from 1 to 256, or unset for the number of
// cores.  The output is the same for any count.
#pragma once

namespace Orbim {

inline constexpr char kThreadsVariable[] = "ORBIM_THREADS";

}  // namespace Orbim
