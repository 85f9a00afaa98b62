// Builds boxgfx/defptr.pcx, the library's mouse pointer, from a readable
// picture source (arrow.txt): a legend of "colour C N" lines giving each
// character a colour index, then the rows of the picture.
//
//   plim_pointer SOURCE OUT.pcx
//
// The picture is written as a 256-colour PCX with the VGA power-on palette in
// 8-bit values, although the library never loads a pointer's palette.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tools/common/pcx_writer.h"

namespace {

// The pointer is redrawn every pass; the library allows at most this size.
constexpr int MAX_WIDTH = 17;
constexpr int MAX_HEIGHT = 21;

bool fail(const std::string& source, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), line, message.c_str());
  return false;
}

bool compile(const std::string& path, toolkit::Bitmap& bitmap) {
  std::ifstream in(path);
  if (!in) return fail(path, 0, "cannot read the source");
  std::map<char, int> colours;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.rfind("colour ", 0) == 0) {
      std::istringstream words(line.substr(7));
      std::string symbol, extra;
      int index = -1;
      if (!(words >> symbol >> index) || symbol.size() != 1 || (words >> extra))
        return fail(path, number, "expected: colour C N");
      if (index < 0 || index > 31)
        return fail(path, number, "the pointer keeps to colours 0..31, which pictures leave alone");
      if (!bitmap.pixels.empty()) return fail(path, number, "the legend comes before the picture");
      colours[symbol[0]] = index;
      continue;
    }
    int width = static_cast<int>(line.size());
    if (bitmap.height == 0) bitmap.width = width;
    if (width != bitmap.width) return fail(path, number, "rows differ in length");
    for (char c : line) {
      auto found = colours.find(c);
      if (found == colours.end()) return fail(path, number, std::string("no colour for '") + c + "'");
      bitmap.pixels.push_back(static_cast<uint8_t>(found->second));
    }
    ++bitmap.height;
  }
  if (bitmap.height == 0) return fail(path, number, "no picture");
  if (bitmap.width > MAX_WIDTH || bitmap.height > MAX_HEIGHT)
    return fail(path, number, "a pointer is at most 17 x 21");
  if (bitmap.pixels[0] == 0) return fail(path, 0, "the hot spot, the top-left pixel, must show");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_pointer SOURCE OUT.pcx")) return toolkit::TOOL_FAILED;
  toolkit::Bitmap bitmap;
  if (!compile(argv[1], bitmap)) return toolkit::TOOL_FAILED;
  std::vector<uint8_t> palette;
  for (uint8_t v : toolkit::vga_default_palette6())
    palette.push_back(static_cast<uint8_t>((v * 255 + 31) / 63));
  return toolkit::write_file(argv[2], toolkit::encode_pcx(bitmap, palette)) ? 0 : toolkit::TOOL_FAILED;
}
