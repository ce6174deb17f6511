// A dependency file (the first rule on one line per input, each but the last
// continued with a backslash, shown here as "+"):
//
//   /work/out/game.srl: +
//    /work/title/game.rsf +
//    /work/title/files/data
//   /work/title/game.rsf:
//   /work/title/files/data:
//
// Spaces and '#' are escaped with a backslash and '$' is doubled, as both
// make and ninja read them.
#include "deps/depfile_writer.h"

#include "base/output_file.h"
#include "base/phase_outputs.h"

namespace {
std::string Escaped(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}
}  // namespace

bool WriteDepfile(Diagnostics& diag, const char* depfilePath, const std::string& target,
                  const std::vector<std::string>& inputs) {
  PhaseOutputs outputs(diag);
  OutputFile out(diag);
  if (!out.Open(outputs, depfilePath)) return false;
  out.Printf("%s:", Escaped(target).c_str());
  for (const std::string& input : inputs) out.Printf(" \\\n %s", Escaped(input).c_str());
  out.Printf("\n");
  for (const std::string& input : inputs) out.Printf("%s:\n", Escaped(input).c_str());
  return out.Close() && outputs.Commit();
}
