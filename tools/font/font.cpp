// Builds boxgfx/small.fnt, the library's font, from its readable glyph source
// (small_font.txt): 128 records of 8 bytes, a width and seven pixel rows with
// bit 7 as the leftmost column, 1,024 bytes with no header.
//
//   plim_font SOURCE OUT.fnt
//
// The source is checked as it is read, so that a slip in a glyph block stops
// the build with the line it is on instead of giving a font with a wrong
// letter: every printable character 32..126 must be there once, under its own
// name, with its rightmost column blank (the gap before the next letter).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace {

constexpr int GLYPH_ROWS = 7;
constexpr int MAX_WIDTH = 8;   // a row is one byte

bool fail(const std::string& source, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", source.c_str(), line, message.c_str());
  return false;
}

bool ignorable(const std::string& line) {
  return line.empty() || line[0] == ';';
}

bool compile(const std::string& path, std::vector<uint8_t>& font) {
  std::ifstream in(path);
  if (!in) return fail(path, 0, "cannot read the source");
  font.assign(1024, 0);
  std::vector<bool> seen(128, false);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    if (ignorable(lines[i])) continue;
    std::istringstream head(lines[i]);
    std::string word, name, extra;
    long code = -1;
    if (!(head >> word >> code >> name) || word != "char" || (head >> extra))
      return fail(path, number, "expected: char CODE NAME");
    if (code < 0 || code > 127) return fail(path, number, "code outside 0..127");
    if (seen[static_cast<size_t>(code)]) return fail(path, number, "code given twice");
    seen[static_cast<size_t>(code)] = true;
    bool printable = code >= 32 && code <= 126;
    if (code == 32 && name != "space") return fail(path, number, "code 32 is named space");
    if (code > 32 && printable && name != std::string(1, static_cast<char>(code)))
      return fail(path, number, "name is not the character of this code");

    uint8_t* record = &font[static_cast<size_t>(code) * 8];
    size_t width = 0;
    for (int r = 0; r < GLYPH_ROWS; ++r) {
      ++i;
      int row_number = static_cast<int>(i) + 1;
      if (i >= lines.size() || lines[i].empty() || lines[i][0] == ';')
        return fail(path, row_number, "a glyph has seven rows");
      const std::string& row = lines[i];
      if (r == 0) width = row.size();
      if (row.size() != width) return fail(path, row_number, "rows of a glyph differ in length");
      if (width < 1 || width > MAX_WIDTH) return fail(path, row_number, "width outside 1..8");
      uint8_t bits = 0;
      for (size_t k = 0; k < width; ++k) {
        if (row[k] == '#') bits = static_cast<uint8_t>(bits | (0x80 >> k));
        else if (row[k] != '.') return fail(path, row_number, "rows hold only '#' and '.'");
      }
      if (printable && row[width - 1] != '.')
        return fail(path, row_number, "the rightmost column is the letter gap and stays blank");
      record[1 + r] = bits;
    }
    record[0] = static_cast<uint8_t>(width);
  }

  for (int code = 32; code <= 126; ++code) {
    if (!seen[static_cast<size_t>(code)])
      return fail(path, 0, "no glyph for code " + std::to_string(code));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_font SOURCE OUT.fnt")) return toolkit::TOOL_FAILED;
  std::vector<uint8_t> font;
  if (!compile(argv[1], font)) return toolkit::TOOL_FAILED;
  return toolkit::write_file(argv[2], font) ? 0 : toolkit::TOOL_FAILED;
}
