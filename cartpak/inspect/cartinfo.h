// The command line of cartinfo: a subcommand, its options and its operands.
#pragma once

// Runs one cartinfo command line; the exit status (0 success, 1 failure, 2
// bad usage).
int RunCartinfo(int argc, char** argv);
