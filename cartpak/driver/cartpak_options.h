// cartpak's options: one table for the scanner, --help, the manual page
// check and bash completion.
#pragma once

#include <cmdline/options.h>

// The ids of the long options; every other option's id is its letter.
enum CartpakOptionId : int { kHelpOption = 256, kVersionOption, kSideDirOption };

const cmdline::Program& CartpakProgram();
