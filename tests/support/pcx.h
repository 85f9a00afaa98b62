// The tests' own reading of a PCX picture: 8 bits a pixel, one plane, run-
// length coded, with the 256-colour palette after a mark byte 12 at the end.
// That is all our pictures are. It is written apart from the library's
// reader, so that a test can say where a picture's pixels must land on the
// screen without trusting the code it checks.
//
//   plimtest::PcxPicture map = plimtest::read_pcx(plimtest::source_path("plimgfx/map_x180.pcx"));
//   ASSERT_TRUE(map.ok());
//   uint8_t colour = map.at(x, y);
//   uint8_t red = map.palette[3 * colour];            // 8 bits, as stored
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace plimtest {

struct PcxPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;    // width x height, top row first, no padding
  std::vector<uint8_t> palette;   // 768 bytes; empty when the file does not end in one
  bool ok() const { return width > 0 && height > 0; }
  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// False (and an empty picture) when the file is shorter than its header says
// or its sizes make no sense.
template <typename Bytes>
bool decode_pcx(const Bytes& file, PcxPicture* picture) {
  *picture = {};
  if (file.size() < 128) return false;
  int width = u16_at(file, 8) - u16_at(file, 4) + 1;
  int height = u16_at(file, 10) - u16_at(file, 6) + 1;
  int line = u16_at(file, 66);
  if (width < 1 || height < 1 || line < width) return false;
  std::vector<uint8_t> pixels;
  size_t at = 128;
  for (int y = 0; y < height; ++y) {
    std::vector<uint8_t> row;
    while (int(row.size()) < line) {
      if (at >= file.size()) return false;
      uint8_t code = byte_at(file, at++);
      if (code >= 0xC0) {
        if (at >= file.size()) return false;
        row.insert(row.end(), code & 0x3F, byte_at(file, at++));
      } else {
        row.push_back(code);
      }
    }
    pixels.insert(pixels.end(), row.begin(), row.begin() + width);
  }
  picture->width = width;
  picture->height = height;
  picture->pixels = std::move(pixels);
  if (file.size() - at == 769 && byte_at(file, at) == 12)
    for (size_t i = at + 1; i < file.size(); ++i) picture->palette.push_back(byte_at(file, i));
  return true;
}

inline PcxPicture read_pcx(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  PcxPicture picture;
  decode_pcx(file, &picture);
  return picture;
}

}  // namespace plimtest
