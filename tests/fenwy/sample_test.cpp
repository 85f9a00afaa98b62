// The library's own font and pointer, as the program loads them from boxgfx,
// drawn onto one page: every printable glyph, sample texts, the step mark in
// a selector, and the pointer on the dialog grey and on map colours. The page
// is kept as a golden image, and a few of its parts are checked by rule.
#include <filesystem>
#include <string>

#include "tests/fenwy/gfx_fixture.h"
#include "tests/support/look.h"
#include "tests/support/pcx.h"
#include "tests/support/testsupport.h"

namespace {

class Sample : public gfx_test::Gfx {
 protected:
  void SetUp() override {
    Gfx::SetUp();
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(plimtest::source_path(""));
  }
  void TearDown() override { std::filesystem::current_path(old_dir); }
  std::filesystem::path old_dir;
};

TEST_F(Sample, FontAndPointerPage) {
  ASSERT_EQ(load_font(), 0);
  Image pointer{};
  ASSERT_EQ(load_pcx("boxgfx\\defptr.pcx", &pointer), 0);
  ASSERT_LE(pointer.width, 17);
  ASSERT_LE(pointer.height, 21);
  ASSERT_NE(pointer.pixels[0], 0) << "the hot spot is the top-left pixel and must show";
  int16_t pw = static_cast<int16_t>(pointer.width), ph = static_cast<int16_t>(pointer.height);

  modex_clear_page(7);
  draw_bevel(0, 0, 319, 10, BEVEL_RAISED);
  draw_text("Font and pointer", 5, 3, 0);

  // Every printable character, 32 to a line.
  for (int line = 0; line < 3; ++line) {
    std::string chars;
    for (int code = 32 + line * 32; code < 32 + (line + 1) * 32 && code < 127; ++code)
      chars.push_back(static_cast<char>(code));
    draw_text(chars.c_str(), 5, static_cast<int16_t>(16 + line * 10), 0);
  }
  // Colour codes, a new line, and a paragraph gap.
  draw_text("\x0b\x04" "The quick brown fox jumps over the lazy dog.\r"
            "\x0b\x01" "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG!\r\n"
            "\x0b\x10" "Gold: 12,345  Peasants: -678  (Ynys Mon, Sir Owain)",
            5, 50, 0);

  // Faces as the dialogs show them: a button, a selector with its step mark,
  // an edit box.
  draw_bevel(5, 84, 44, 94, BEVEL_RAISED);
  draw_text("OK", static_cast<int16_t>(25 - text_width("OK") / 2), 87, 0);
  draw_bevel(54, 84, 153, 94, BEVEL_SUNKEN);
  draw_text("\x16", 153 - 7, 86, 0);
  draw_text("Gwynedd", 57, 87, 0);
  draw_bevel(163, 84, 222, 94, BEVEL_SUNKEN);
  draw_text("1024", 166, 87, 0);

  // The pointer on the dialog grey, on black and white, and on map colours.
  modex_draw_bitmap_transparent(pointer.pixels, 232, 84, pw, ph);
  const uint8_t ground[] = {0, 15, 2, 10, 1, 9, 4, 14, 6, 200, 120, 48};
  for (int i = 0; i < 12; ++i) {
    int16_t x = static_cast<int16_t>(5 + i * 26);
    modex_fill_block(x, 110, static_cast<int16_t>(x + 25), 220, ground[i]);
    modex_draw_bitmap_transparent(pointer.pixels, static_cast<int16_t>(x + 6), 120, pw, ph);
    modex_draw_bitmap_transparent(pointer.pixels, static_cast<int16_t>(x + 2), 170, pw, ph);
  }
  show_status("Status: the pointer on grey and on the map");
  far_free(pointer.pixels);

  plimtest::expect_frame_matches_golden(plimtest::page_frame(DRAW_PAGE),
                                        "tests/golden/fenwy/font_and_pointer.png");

  // By the rules of tests/support/look.h, with the font read from its file
  // and the pointer from its picture.
  plimtest::Screen screen = plimtest::screen_of(plimtest::page_frame(DRAW_PAGE));
  EXPECT_TRUE(plimtest::shows_bevel(screen, 0, 0, 319, 10, plimtest::RAISED));
  EXPECT_TRUE(plimtest::shows_text(screen, 5, 3, 318, "Font and pointer"));
  for (int line = 0; line < 3; ++line) {
    std::string chars;
    for (int code = 32 + line * 32; code < 32 + (line + 1) * 32 && code < 127; ++code)
      chars.push_back(static_cast<char>(code));
    EXPECT_TRUE(plimtest::shows_text(screen, 5, 16 + line * 10, 318, chars)) << "line " << line;
  }
  EXPECT_TRUE(plimtest::shows_status_bar(screen));
  EXPECT_TRUE(plimtest::shows_text(screen, 5, 231, 318, "Status: the pointer on grey and on the map"));
  plimtest::PcxPicture arrow = plimtest::read_pcx(plimtest::source_path("boxgfx/defptr.pcx"));
  EXPECT_TRUE(plimtest::shows_picture(screen, arrow, 232, 84, plimtest::FACE_RGB)) << "on grey";
  EXPECT_TRUE(plimtest::shows_picture(screen, arrow, 5 + 26 + 6, 120, plimtest::LIGHT_RGB)) << "on white";
}

}  // namespace
