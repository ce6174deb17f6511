// For tests of files a user may not write: run as root (as CI does), the test
// would pass through every permission check, so the forked child of a death
// test gives up root first.
#pragma once

#include <unistd.h>

// Becomes the unprivileged "nobody" user when running as root; true when the
// process now is an ordinary user.
inline bool BecomeOrdinaryUser() {
  constexpr uid_t kNobody = 65534;
  if (geteuid() != 0) return true;
  return setgid(kNobody) == 0 && setuid(kNobody) == 0;
}
