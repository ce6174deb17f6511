// Fuzz entry for the ROM spec parser: any bytes written as a spec file must be
// parsed to success or to a message, never to a crash, a hang or a leak.
// Seeds are in corpus/spec, the language's words in spec_parser.dict (-dict=).
//
// Each input is written to one temporary file inside a scratch directory that
// holds a few small overlay definition and table files, so that processor
// sections can succeed and the later checks are reached.  Keep the inputs
// small (the default -max_len): a line longer than the scanner's 1 MiB buffer
// ends the parse with status 2 by design (the sink's end status; each input
// gets a sink of its own).  The harness changes into the scratch directory,
// so it makes its path arguments absolute first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "absolute_arguments.h"
#include "base/diagnostics.h"
#include "base/run_settings.h"
#include "romspec/parse_driver.h"

namespace {

void WriteFile(const char* name, const void* bytes, std::size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) std::abort();
  if (size) std::fwrite(bytes, 1, size, file);
  std::fclose(file);
}

// The scratch directory: "ovl.defs" names two overlays that "ovl.tbl" has
// entries for, "empty.defs" names none; "data" holds two files.
const std::string& ScratchDirectory() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/spec_fuzz_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    static const char kDefs[] = "0123456789abcdefa.sbin\0b.sbin\0";
    WriteFile("ovl.defs", kDefs, sizeof kDefs);
    WriteFile("empty.defs", kDefs, 16);
    std::string table(64, '\0');
    WriteFile("ovl.tbl", table.data(), table.size());
    std::filesystem::create_directory("data");
    WriteFile("data/a.bin", "a", 1);
    WriteFile("data/b.bin", "b", 1);
    return std::string(pattern);
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakePathArgumentsAbsolute(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchDirectory();
  WriteFile("input.rsf", data, size);
  StderrDiagnostics diag;
  ParseSpecFile(diag, SpecOptions{}, "input.rsf");
  return 0;
}
