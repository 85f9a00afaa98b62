// Builds the program's desktop icon from one of its own pictures: a 256-colour
// PCX (Lancelot's portrait) is scaled up by a whole factor, nearest pixel, and
// centred on a square transparent PNG. Colour 0, where the main screen shows
// its body through a portrait, is transparent here too.
//
//   plim_icon PICTURE.pcx OUT.png
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace {

constexpr int ICON_SIZE = 128;
constexpr int SCALE = 2;

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_icon PICTURE.pcx OUT.png")) return toolkit::TOOL_FAILED;
  toolkit::Bitmap picture;
  std::vector<uint8_t> rgb8;
  if (!toolkit::read_pcx(argv[1], picture, rgb8)) {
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
      for (int i = 0; i < 3; ++i) p[i] = rgb8[size_t(c) * 3 + size_t(i)];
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
