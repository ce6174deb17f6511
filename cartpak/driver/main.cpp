// cartpak: builds the ROM image of a title from its ROM spec file.
#include "command_line.h"

int main(int argc, char** argv) { return RunCartpak(argc, argv); }
