// Builds the window's icon into the program: the desktop icon (a PNG) becomes
// a C++ source of its pixels, so that the window shows the installed icon's
// picture without reading any file at run time. The build runs it on the
// committed dist/plimedit.png, so the two can never differ.
//
//   plim_window_icon ICON.png OUT.cpp
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/pcx_writer.h"

namespace {

constexpr int WORDS_PER_LINE = 8;

}  // namespace

int main(int argc, char** argv) {
  if (!toolkit::has_arguments(argc, 2, "plim_window_icon ICON.png OUT.cpp")) return toolkit::TOOL_FAILED;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> rgba;
  bool ok = png_image_begin_read_from_file(&image, argv[1]) != 0;
  if (ok) {
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    ok = png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
  }
  if (!ok || image.width == 0 || image.height == 0) {
    std::fprintf(stderr, "plim_window_icon: %s: %s\n", argv[1], ok ? "empty picture" : image.message);
    png_image_free(&image);
    return toolkit::TOOL_FAILED;
  }

  std::string out =
      "// The window's icon, made from dist/plimedit.png by tools/icon/window_icon.cpp\n"
      "// at build time; not to be edited.\n"
      "#include \"shell/window_icon.h\"\n\n"
      "namespace {\n\nconst uint32_t pixels[] = {\n";
  size_t count = size_t(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = &rgba[i * 4];
    uint32_t argb = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    char word[16];
    std::snprintf(word, sizeof word, "0x%08x,", unsigned(argb));
    out += (i % WORDS_PER_LINE == 0 ? "    " : " ") + std::string(word);
    if (i % WORDS_PER_LINE == WORDS_PER_LINE - 1 || i + 1 == count) out += "\n";
  }
  out += "};\n\n}  // namespace\n\nconst WindowIcon window_icon = {.width = " + std::to_string(image.width) +
         ", .height = " + std::to_string(image.height) + ", .argb = pixels};\n";
  return toolkit::write_file(argv[2], std::vector<uint8_t>(out.begin(), out.end())) ? 0 : toolkit::TOOL_FAILED;
}
