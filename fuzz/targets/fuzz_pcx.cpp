// PCX pictures from outside: a picture widget loads the input as its file,
// the dialog is drawn, and the picture is then drawn as the mouse pointer
// at both ends of the screen, the roads a damaged map, portrait or pointer
// file takes. A load that succeeds must give a complete, bounded picture with
// a 6-bit palette; every failure must leave no far block behind.
#include <cstring>
#include <iterator>
#include <string>

#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/pc/dosmem.h"
#include "platform/pc/modex.h"

namespace {

std::string picture_path;
Picture picture = {
    .dx = 10, .dy = 20, .transparent = 1, .use_palette = 1,
};
WidgetEntry widgets[1] = {
    {.kind = WIDGET_PICTURE, .data = &picture},
};
Dialog dialog = {
    .width = MODEX_SCREEN_WIDTH, .height = STATUS_TOP, .widgets = widgets,
    .widget_count = std::size(widgets), .title = "FUZZ",
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  picture_path = fuzzsupport::scratch() + "/in.pcx";
  picture.file = picture_path.c_str();
  fuzzsupport::power_on();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  dos_mem_reset();
  fuzzsupport::write_file(picture_path, data, size);

  ErrorCode code = layout_dialog(&dialog);
  if (code != 0) {
    require(code == 2, "a failed picture load must give ErrorCode 2");
    require(dos_mem_used_blocks() == 0, "a failed load left a far block");
    return 0;
  }
  const Image& image = picture.image;
  require(size >= 128 && size <= 64000, "a picture was accepted from a file of refused length");
  require(image.pixels != nullptr, "a loaded picture has no pixels");
  require(image.width >= 1 && image.height >= 1, "a loaded picture is empty");
  require(uint32_t(image.width) * image.height <= 65535, "a loaded picture is too large");
  require(dos_mem_used_blocks() == 1, "decoding left a block besides the pixels");
  for (uint8_t v : image.palette) require(v <= 63, "a palette value above 63");
  // Every pixel must be readable: the sanitizer sees a block that is too short.
  unsigned sum = 0;
  for (uint32_t i = 0; i < uint32_t(image.width) * image.height; ++i) sum += image.pixels[i];
  (void)sum;

  draw_dialog(&dialog);
  // The same picture as the pointer, drawn at the top left and bottom right.
  fenwy.pointer_pixels = image.pixels;
  fenwy.pointer_width = int16_t(image.width);
  fenwy.pointer_height = int16_t(image.height);
  for (int16_t corner = 0; corner < 2; ++corner) {
    fenwy.cur_x = corner ? 319 : 0;
    fenwy.cur_y = corner ? 239 : 0;
    redraw_pointer();
  }
  fenwy.pointer_pixels = nullptr;

  close_dialog(&dialog);
  require(dos_mem_used_blocks() == 0, "closing the dialog left a far block");
  return 0;
}
