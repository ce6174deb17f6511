// Writes the input files of the sample title (modules, overlays, banner,
// limited header and ROM file tree) into the directory given on the command
// line.  The spec file sample.rsf that describes them is kept by hand next to
// this program.
#include <cstdio>

#include "title_builder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTDIR\n");
    return 1;
  }
  if (!fixture::WriteTitleFiles(fixture::GameCardTitle(), argv[1])) {
    std::fprintf(stderr, "make_sample: can't write the sample title into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
