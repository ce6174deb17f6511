// Fuzz entry for the list file reader: any text given as a list file must be
// read line by line and turned into an image, or refused with a message,
// without a crash or a read past a buffer.  The image goes to /dev/null so a
// line asking for gigabytes of fill costs time, not disk; the fixture files
// the seed lines name are made once in a private directory.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "absolute_arguments.h"
#include "base/defines.h"
#include "base/output_file.h"
#include "base/phase_outputs.h"
#include "base/run_settings.h"
#include "image/image_writer.h"
#include "image/list_file_reader.h"

namespace {
std::string PrepareDirectory() {
  char pattern[] = "/tmp/cartpak-list-fuzz-XXXXXX";
  std::string dir = mkdtemp(pattern) ? pattern : "/tmp";
  std::string header(0x4000, '\0');
  header[0x84] = 0x00;
  header[0x85] = 0x40;  // header size 0x4000
  std::ofstream(dir + "/header.sbin", std::ios::binary) << header;
  std::ofstream(dir + "/a.bin", std::ios::binary) << std::string(0x4100, 'a');
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakePathArgumentsAbsolute(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dir = PrepareDirectory();
  if (chdir(dir.c_str()) != 0) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  StderrDiagnostics diag;
  PhaseOutputs outputs(diag);
  const outputs::PendingOutput* devNull = outputs.Begin("/dev/null");
  OutputFile rom(diag);
  if (devNull && rom.OpenUnbuffered(*devNull)) {
    const DefineTable defines;
    ImageWriter writer(diag, rom, "fuzz.zlf", 1, RunSettings{}, "", defines);
    KnownBlockDigests blockDigests;
    if (ReadListFile(text.c_str(), "fuzz.zlf", writer)) writer.Finish(blockDigests);
  }
  return 0;
}
