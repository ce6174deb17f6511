// cartpak: builds the ROM image of a title from its ROM spec file.
#include "messages.h"

int main() { return error("not built yet"), kExitFailure; }
