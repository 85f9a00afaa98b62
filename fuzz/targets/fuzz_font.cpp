// The font file from outside: boxgfx\small.fnt holds the input, the library
// loads it and draws with it as a dialog does (a status line, a title, text
// with every code). A short file must load and leave the rest of the table as
// it was; a long one must fill exactly the 1024 bytes of the table; glyphs of
// any width must neither draw outside the page nor crash.
#include <unistd.h>

#include <cstring>
#include <string>

#include "fenwy/fenwy.h"
#include "fuzz/targets/fuzz_support.h"
#include "platform/pc/modex.h"

namespace {

std::string folder;
char every_code[256];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = fuzzsupport::scratch();
  fuzzsupport::make_dir(folder + "/boxgfx");
  if (chdir(folder.c_str()) != 0) fuzzsupport::fail("cannot enter the scratch folder");
  fuzzsupport::power_on();
  for (int i = 1; i < 256; ++i) every_code[i - 1] = char(i);
  every_code[255] = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzzsupport::require;
  fuzzsupport::write_file(folder + "/boxgfx/small.fnt", data, size);
  // Before the load the table holds a known pattern, so that what a short
  // file leaves alone can be told.
  std::memset(fenwy.font_table, 0xA5, sizeof fenwy.font_table);
  require(load_font() == 0, "an existing font file was refused");
  const uint8_t* table = reinterpret_cast<const uint8_t*>(fenwy.font_table);
  size_t loaded = size < sizeof fenwy.font_table ? size : sizeof fenwy.font_table;
  require(std::memcmp(table, data, loaded) == 0, "the table differs from the file");
  for (size_t i = loaded; i < sizeof fenwy.font_table; ++i)
    require(table[i] == 0xA5, "a short file changed the table beyond its end");

  // The widths text_width adds must be those of the records, modulo 65536.
  uint32_t expected = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(every_code); *p; ++p)
    if (*p < 128) expected += fenwy.font_table[*p].width;
  require(text_width(every_code) == uint16_t(expected), "text_width is not the sum of widths");

  modex_set_active_page(DRAW_PAGE);
  show_status(every_code);
  draw_text(every_code, 300, 250, 15);
  draw_text(every_code, -100, -5, 15);
  int16_t pen = 32000;
  for (int code = 0; code < 128; ++code) draw_glyph(pen, 255, uint8_t(code), 1);
  return 0;
}
