// Builds the ROM image of a title through the cartpak library, as
// "cartpak SPECFILE ROMFILE LISTFILE" would:
//   library_example SPECFILE ROMFILE LISTFILE
#include <cartpak/cartpak.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: library_example SPECFILE ROMFILE LISTFILE\n");
    return 2;
  }
  cartpak::Request request;
  request.specFile = argv[1];
  request.romFile = argv[2];
  request.listFile = argv[3];
  request.settingsDir = CARTPAK_SETTINGS_DIR;
  const cartpak::Result result = cartpak::Run(request);
  std::fputs(result.messages.c_str(), stderr);
  return result.status;
}
