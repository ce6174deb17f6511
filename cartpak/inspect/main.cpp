// cartinfo: inspects, verifies and extracts the ROM images cartpak builds.
#include "inspect/cartinfo.h"

int main(int argc, char** argv) { return RunCartinfo(argc, argv); }
