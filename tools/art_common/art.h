// The palette that the map, the knights' portraits and the about face share,
// and the small text-file reading that the picture tools have in common.
//
// The map is the only picture whose palette the editor loads, and only its
// registers 32..255 reach the DAC; 0..31 stay the VGA power-on colours. So
// every picture carries the same 768 bytes: the VGA colours in 0..31 and our
// own colours, from palette.txt, in 32..255.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace art {

struct Palette {
  std::vector<uint8_t> rgb8;              // 768 bytes, red, green, blue, 8 bits each
  std::map<std::string, int> names;       // colour name -> register
  // A register from a name or a plain number 0..255; -1 when it is neither.
  int lookup(const std::string& word) const;
};

// Reads palette.txt: lines "INDEX R G B NAME" with INDEX 32..255 and 8-bit
// values; "alias NAME INDEX" names a register of 0..31. '#' starts a comment.
// Registers that the file leaves out are black. Returns false with a message.
bool load_palette(const std::string& path, Palette& palette);

// The file's lines split into words, comments and blank lines dropped; each
// line keeps its number for messages.
struct Line {
  int number = 0;
  std::vector<std::string> words;
};
bool read_lines(const std::string& path, std::vector<Line>& lines);

bool parse_number(const std::string& word, double& value);
bool parse_int(const std::string& word, int& value);

// Encodes the bitmap with the shared palette and writes it.
bool write_picture(const std::string& path, const toolkit::Bitmap& bitmap, const Palette& palette);

}  // namespace art
