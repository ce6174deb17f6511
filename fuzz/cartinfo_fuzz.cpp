// Fuzz entry for every cartinfo subcommand on a mutated sample image (diff
// against the unmutated sample).  The
// sample is the small synthetic image made whole at start-up by the real
// finishing steps (digests, signature, module encryption), so an unmutated
// input verifies; the input is then a list of patches (two offset bytes, one
// value byte) preceded by one byte that cuts the image short, so every header
// word, table, name record and digest can be damaged while the rest stays
// plausible enough to reach deep paths.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/defines.h"
#include "base/diagnostics.h"
#include "header/rom_header.h"
#include "inspect/cartinfo.h"
#include "digest/digest_tables.h"
#include "security/digest_step.h"
#include "security/header_signature.h"
#include "security/module_encryption.h"
#include "tests/fixtures/synthetic_image.h"

namespace {
const std::string kSettings = CARTPAK_SETTINGS_SOURCE_DIR;

struct Fixture {
  std::string dir;
  std::string rom;
  std::string sample;
  std::string sampleRom;  // the unmutated sample, the old side of diff
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Fixture Prepare() {
  char pattern[] = "/tmp/cartinfo-fuzz-XXXXXX";
  Fixture f{mkdtemp(pattern) ? pattern : "/tmp", "", "", ""};
  f.rom = f.dir + "/rom.srl";
  f.sampleRom = f.dir + "/sample.srl";
  std::ofstream(f.dir + "/digest_key.bin", std::ios::binary) << std::string(64, 'k');
  setenv("CARTPAK_DIGEST_KEY", (f.dir + "/digest_key.bin").c_str(), 1);
  setenv("CARTPAK_SIGNING_KEY", CARTPAK_SETTINGS_SOURCE_DIR "/signing_key.der", 1);
  setenv("CARTPAK_CA_KEY", CARTPAK_SETTINGS_SOURCE_DIR "/ca_key.der", 1);
  // The synthetic image leaves the table sizes and the secure area CRC to
  // the header template; a finished image holds them.
  std::string image = synthetic::Image(true);
  std::uint32_t words[][2] = {{hdr::fntSize.offset, std::uint32_t(synthetic::NameTable().size())},
                              {hdr::fatSize.offset, synthetic::kFileCount * 8},
                              {hdr::arm9OverlaySize.offset, 0},
                              {hdr::arm7OverlaySize.offset, 0}};
  for (auto [offset, value] : words) PutWord(image, offset, value);
  std::uint16_t secure = Crc16(0xFFFF, &image[synthetic::kArm9], std::size_t(SecureAreaLength(synthetic::kArm9)));
  image[hdr::secureAreaCrc.offset] = char(secure), image[hdr::secureAreaCrc.offset + 1] = char(secure >> 8);
  std::ofstream(f.rom, std::ios::binary) << image;
  FinishedImage finished;
  StderrDiagnostics diag;
  const DefineTable defines;  // none: the keys are named in the environment, as cartinfo reads them
  if (!OpenFinishedImage(diag, f.rom.c_str(), finished) || !DigestStep(diag, kSettings, defines, finished, true, 1) ||
      !SignHeader(diag, kSettings, defines, finished) || !EncryptModules(diag, finished) ||
      !CloseFinishedImage(diag, finished))
    std::abort();
  f.sample = ReadFile(f.rom);
  std::ofstream(f.sampleRom, std::ios::binary) << f.sample;
  return f;
}

int Run(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return RunCartinfo(int(words.size()), argv.data());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Fixture f = Prepare();
  std::string image = f.sample;
  if (size > 0 && data[0] != 0) image.resize(image.size() * data[0] / 256);
  for (std::size_t i = 1; i + 3 <= size && !image.empty(); i += 3)
    image[(data[i] | data[i + 1] << 8) % image.size()] = char(data[i + 2]);
  std::ofstream(f.rom, std::ios::binary | std::ios::trunc) << image;
  const std::string out = f.dir + "/out";
  Run({"cartinfo", "header", "--json", f.rom});
  Run({"cartinfo", "header", f.rom});
  Run({"cartinfo", "ls", "-l", f.rom});
  Run({"cartinfo", "ls", "--json", f.rom});
  Run({"cartinfo", "verify", "--json", f.rom});
  Run({"cartinfo", "extract", f.rom, "#2", "-o", f.dir + "/one.bin"});
  Run({"cartinfo", "extract", f.rom, "--all", out});
  Run({"cartinfo", "du", "--json", "-d", "9", f.rom});
  Run({"cartinfo", "du", f.rom});
  Run({"cartinfo", "diff", "--json", f.sampleRom, f.rom});
  Run({"cartinfo", "map", f.rom, "-o", f.dir + "/map.svg"});
  Run({"cartinfo", "report", f.rom, "-o", f.dir + "/report.html"});
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  return 0;
}
