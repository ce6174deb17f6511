#pragma once

// Only the public classes are visible outside the library.
#define ORBIM_API __attribute__((visibility("default")))
