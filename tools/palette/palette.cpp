// Builds plimgfx/plim.pal, the palette the picture tool draws and exports the
// game's pictures in: the standard VGA power-on palette as 768 bytes of red,
// green and blue, 8 bits each.
//
// The 6-bit values are widened to the full 0..255 range (v * 255 / 63,
// rounded), so exported TGA files reach true white; every value still gives
// its 6-bit value back exactly when the viewer shifts it right by 2.
//
//   plim_palette OUT.pal           writes the file
//   plim_palette --check OUT.pal   exits 1 unless the file holds these bytes
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "tools/common/pcx_writer.h"

static std::vector<uint8_t> build_palette() {
  std::vector<uint8_t> out;
  for (uint8_t v : toolkit::vga_default_palette6()) {
    uint8_t wide = static_cast<uint8_t>((v * 255 + 31) / 63);
    if ((wide >> 2) != v) {
      std::fprintf(stderr, "palette value %u does not survive the shift\n", v);
      return {};
    }
    out.push_back(wide);
  }
  return out;
}

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: plim_palette [--check] OUT.pal\n");
    return 2;
  }
  std::vector<uint8_t> palette = build_palette();
  if (palette.size() != 768) return 2;
  const char* path = argv[argc - 1];
  if (!check) return toolkit::write_file(path, palette) ? 0 : 2;

  std::ifstream file(path, std::ios::binary);
  std::vector<uint8_t> committed((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (committed != palette) {
    std::fprintf(stderr, "%s is not what plim_palette builds; run it again\n", path);
    return 1;
  }
  return 0;
}
