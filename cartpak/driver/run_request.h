// The run of one request (include/cartpak/cartpak.h), shared by the library
// entry cartpak::Run and the program's command line.
#pragma once

#include <cartpak/cartpak.h>

#include "base/defines.h"
#include "base/diagnostics.h"

// What RunRequest returns, after the platform selection, for a request the
// command line marked as naming too few files: the program then shows its
// usage text.
constexpr int kFilesNotNamed = -2;

// Selects the platform, then runs the request's mode with a run context made
// of the request and the sink its messages go to; returns the exit status.  Whatever the mode leaves pending
// is removed before it returns.  The defines of the request join `defines`
// (where the command line has put its own as it read them) first.
int RunRequest(Diagnostics& diag, const cartpak::Request& request, DefineTable defines = {}, bool filesNamed = true);
