// Palette and text-source reading shared by the picture tools.
#include "tools/art_common/art.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace art {

// Turns text sources into a palette and words into registers for the picture tools. load_palette
// takes its words from read_lines, checks numbers with parse_int and fills both rgb8 and names;
// after that lookup can resolve names and write_picture can hand rgb8 to the encoder. lookup tries
// names before numbers, so a colour whose name is all digits hides the register of that number.
int Palette::lookup(const std::string& word) const {
  auto it = names.find(word);
  if (it != names.end()) return it->second;
  int value = 0;
  if (parse_int(word, value) && value >= 0 && value <= 255) return value;
  return -1;
}

bool parse_number(const std::string& word, double& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // The whole word must be used up, so "1.5x" is refused; value has been written by then all the
  // same.
  return end && *end == '\0';
}

bool parse_int(const std::string& word, int& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // The bounds make the cast to int exact and also refuse the clamped result strtol gives on
  // overflow. On failure value is untouched.
  if (!end || *end != '\0' || v < -1000000 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

bool read_lines(const std::string& path, std::vector<Line>& lines) {
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(file, text)) {
    ++number;
    size_t hash = text.find('#');
    // Cuts at the first '#' even inside a word: "red#1" reads as "red".
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    Line line;
    line.number = number;
    for (std::string word; words >> word;) line.words.push_back(word);
    // A kept line has at least one word, which load_palette relies on when it reads w[0].
    if (!line.words.empty()) lines.push_back(std::move(line));
  }
  return true;
}

bool load_palette(const std::string& path, Palette& palette) {
  palette.rgb8.assign(768, 0);
  palette.names.clear();
  // 0..31 are never loaded from our pictures, so they must stay what the
  // card holds: the power-on colours, widened to 8 bits as plim.pal has them.
  const std::vector<uint8_t>& vga = toolkit::vga_default_palette6();
  // Adding 31 before dividing by 63 rounds to the nearest: 20 gives 5131 / 63 = 81, where plain
  // division would give 80, and 63 gives exactly 255.
  for (int i = 0; i < 32 * 3; ++i)
    palette.rgb8[static_cast<size_t>(i)] = static_cast<uint8_t>((vga[static_cast<size_t>(i)] * 255 + 31) / 63);

  std::vector<Line> lines;
  if (!read_lines(path, lines)) return false;
  auto fail = [&](const Line& line, const char* why) {
    std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line.number, why);
    return false;
  };
  for (const Line& line : lines) {
    const auto& w = line.words;
    if (w[0] == "alias") {
      int index = 0;
      if (w.size() != 3 || !parse_int(w[2], index) || index < 0 || index > 31)
        return fail(line, "expected: alias NAME INDEX (0..31)");
      // Aliases and colours share one map, so a name stands for one register, though a register
      // may have several names.
      if (!palette.names.emplace(w[1], index).second) return fail(line, "name used twice");
      continue;
    }
    int index = 0, r = 0, g = 0, b = 0;
    if (w.size() != 5 || !parse_int(w[0], index) || !parse_int(w[1], r) || !parse_int(w[2], g) ||
        !parse_int(w[3], b))
      return fail(line, "expected: INDEX R G B NAME");
    if (index < 32 || index > 255) return fail(line, "index must lie in 32..255");
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return fail(line, "values are 0..255");
    if (!palette.names.emplace(w[4], index).second) return fail(line, "name used twice");
    palette.rgb8[static_cast<size_t>(index * 3)] = static_cast<uint8_t>(r);
    palette.rgb8[static_cast<size_t>(index * 3 + 1)] = static_cast<uint8_t>(g);
    palette.rgb8[static_cast<size_t>(index * 3 + 2)] = static_cast<uint8_t>(b);
  }
  return true;
}

bool write_picture(const std::string& path, const toolkit::Bitmap& bitmap, const Palette& palette) {
  return toolkit::write_file(path, toolkit::encode_pcx(bitmap, palette.rgb8));
}

}  // namespace art
