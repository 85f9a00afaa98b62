// Builds the program's desktop icon from one of its own pictures: a 256-colour
// PCX (Lancelot's portrait) is scaled up by a whole factor, nearest pixel, and
// centred on a square transparent PNG. Colour 0, where the main screen shows
// its body through a portrait, is transparent here too.
//
//   plim_icon PICTURE.pcx OUT.png
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace {

constexpr int ICON_SIZE = 128;
constexpr int SCALE = 2;
constexpr size_t PCX_HEADER = 128;
constexpr size_t PCX_PALETTE_BYTES = 768;
constexpr uint8_t PCX_PALETTE_MARK = 12;

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;   // colour indices, top row first
  std::vector<uint8_t> rgb8;     // 768 bytes
};

int word(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }

// Our own pictures only: one 8-bit plane, run-length coded, palette at the end.
bool read_pcx(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < PCX_HEADER + PCX_PALETTE_BYTES + 1 || file[3] != 8 || file[65] != 1) return false;
  picture.width = word(file, 8) - word(file, 4) + 1;
  picture.height = word(file, 10) - word(file, 6) + 1;
  int bytes_per_line = word(file, 66);
  if (picture.width <= 0 || picture.height <= 0 || bytes_per_line < picture.width) return false;
  size_t palette_at = file.size() - PCX_PALETTE_BYTES;
  if (file[palette_at - 1] != PCX_PALETTE_MARK) return false;
  picture.rgb8.assign(file.begin() + long(palette_at), file.end());

  std::vector<uint8_t> line;
  size_t at = PCX_HEADER;
  for (int y = 0; y < picture.height; ++y) {
    line.clear();
    while (int(line.size()) < bytes_per_line && at < palette_at - 1) {
      uint8_t code = file[at++];
      int run = 1;
      if (code >= 192) {
        run = code & 63;
        code = file[at++];
      }
      line.insert(line.end(), size_t(run), code);
    }
    if (int(line.size()) < picture.width) return false;
    picture.pixels.insert(picture.pixels.end(), line.begin(), line.begin() + picture.width);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_icon PICTURE.pcx OUT.png")) return toolkit::TOOL_FAILED;
  Picture picture;
  if (!read_pcx(argv[1], picture)) {
    std::fprintf(stderr, "plim_icon: %s is not a 256-colour PCX picture\n", argv[1]);
    return 1;
  }
  if (picture.width * SCALE > ICON_SIZE || picture.height * SCALE > ICON_SIZE) {
    std::fprintf(stderr, "plim_icon: %s is too large for a %d-pixel icon\n", argv[1], ICON_SIZE);
    return 1;
  }
  std::vector<uint8_t> rgba(size_t(ICON_SIZE) * ICON_SIZE * 4, 0);
  int left = (ICON_SIZE - picture.width * SCALE) / 2, top = (ICON_SIZE - picture.height * SCALE) / 2;
  for (int y = 0; y < picture.height * SCALE; ++y)
    for (int x = 0; x < picture.width * SCALE; ++x) {
      uint8_t c = picture.pixels[size_t(y / SCALE) * size_t(picture.width) + size_t(x / SCALE)];
      if (c == 0) continue;
      uint8_t* p = &rgba[(size_t(top + y) * ICON_SIZE + size_t(left + x)) * 4];
      for (int i = 0; i < 3; ++i) p[i] = picture.rgb8[size_t(c) * 3 + size_t(i)];
      p[3] = 255;
    }

  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = ICON_SIZE;
  image.height = ICON_SIZE;
  image.format = PNG_FORMAT_RGBA;
  bool ok = png_image_write_to_file(&image, argv[2], 0, rgba.data(), 0, nullptr) != 0;
  png_image_free(&image);
  if (!ok) {
    std::fprintf(stderr, "plim_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
