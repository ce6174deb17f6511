// Build tool: turns the readable header template table into the binary header
// template that is placed next to the program.
//
// Usage: make_header_template TABLE OUTPUT
//
// The table has one field a line ("offset width value meaning..."), '#'
// comments and blank lines; the output is 0x4000 bytes, zero except for the
// listed fields, each stored little-endian.  A malformed line or a field
// outside the header stops the build with the line number.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {
constexpr std::size_t kTemplateSize = 0x4000;

bool ParseNumber(const std::string& text, std::uint64_t& value) {
  try {
    std::size_t used = 0;
    value = std::stoull(text, &used, 0);
    return used == text.size();
  } catch (...) {
    return false;
  }
}

bool StoreField(std::vector<std::uint8_t>& image, const std::string& line) {
  std::istringstream fields(line);
  std::string offsetText, widthText, valueText;
  std::uint64_t offset, width, value;
  if (!(fields >> offsetText >> widthText >> valueText)) return false;
  if (!ParseNumber(offsetText, offset) || !ParseNumber(widthText, width) || !ParseNumber(valueText, value))
    return false;
  if ((width != 1 && width != 2 && width != 4) || offset + width > image.size() || value >> (8 * width)) return false;
  for (std::uint64_t i = 0; i < width; i++) image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return std::fprintf(stderr, "usage: make_header_template TABLE OUTPUT\n"), 1;
  std::ifstream table(argv[1]);
  if (!table) return std::fprintf(stderr, "make_header_template: can't read %s\n", argv[1]), 1;
  std::vector<std::uint8_t> image(kTemplateSize, 0);
  std::string line;
  for (int number = 1; std::getline(table, line); number++) {
    std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    if (!StoreField(image, line))
      return std::fprintf(stderr, "%s:%d: not a field of the header: %s\n", argv[1], number, line.c_str()), 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out.flush()) return std::fprintf(stderr, "make_header_template: can't write %s\n", argv[2]), 1;
  return 0;
}
