// Fuzz entry for modify mode and the finishing steps it runs, on a mutated
// sample image.  The input is a list of patches (two offset bytes, one value
// byte) applied to a small valid image, preceded by one byte that cuts the
// image short: every header word, table and directory record can so be
// damaged while the rest stays plausible enough to reach deep paths.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "base/defines.h"
#include "base/phase_outputs.h"
#include "base/run_settings.h"
#include "image/modify_rom.h"
#include "security/digest_step.h"
#include "security/header_signature.h"
#include "tests/fixtures/synthetic_image.h"

namespace {
const std::string kSettings = CARTPAK_SETTINGS_SOURCE_DIR;

struct Fixture {
  std::string dir;
  std::string rom;
  std::string source;
};

Fixture Prepare() {
  char pattern[] = "/tmp/cartpak-modify-fuzz-XXXXXX";
  Fixture f{mkdtemp(pattern) ? pattern : "/tmp", "", ""};
  f.rom = f.dir + "/rom.srl";
  f.source = f.dir + "/src.bin";
  std::ofstream(f.source, std::ios::binary) << std::string(0x30, 's');
  std::ofstream(f.dir + "/digest_key.bin", std::ios::binary) << std::string(64, 'k');
  return f;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture f = Prepare();
  static const std::string sample = synthetic::Image();
  std::string image = sample;
  if (size > 0 && data[0] != 0) image.resize(image.size() * data[0] / 256);
  for (std::size_t i = 1; i + 3 <= size && !image.empty(); i += 3)
    image[(data[i] | data[i + 1] << 8) % image.size()] = char(data[i + 2]);
  std::ofstream(f.rom, std::ios::binary | std::ios::trunc) << image;
  StderrDiagnostics diag;
  DefineTable defines;
  defines.Define(diag, ("CARTPAK_DIGEST_KEY=" + f.dir + "/digest_key.bin").c_str());
  defines.Define(diag, ("CARTPAK_SIGNING_KEY=" + kSettings + "/signing_key.der").c_str());
  PhaseOutputs outputs(diag);
  const std::optional<ModifiedRom> modified = ModifyRom(diag, outputs, f.rom.c_str(), "data/a.bin", f.source.c_str());
  FinishedImage finished;
  if (modified && OpenFinishedImage(diag, *modified->copy, finished) &&
      DigestStepAfterRewrite(diag, kSettings, defines, finished, 1, modified->replaced) &&
      SignHeader(diag, kSettings, defines, finished))
    CloseFinishedImage(diag, finished);
  return 0;
}
