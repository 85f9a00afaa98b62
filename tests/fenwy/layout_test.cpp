// Layout of dialogs and widgets: centring, the derived rectangles and caption
// positions, the edit box's defaults, pictures and their palette, inert and
// custom kinds, the rectangle test, and the roads on which set-up fails.
#include "platform/pc/dosmem.h"
#include "tests/fenwy/runtime_fixture.h"

namespace runtime_test {
namespace {

// Rectangle edges are inclusive, so a rectangle whose two corners coincide still holds one point.
// No fixture is needed, because the check works on its six numbers alone.
TEST(RuntimePointInRect, EdgesBelongAndOnePixelOutsideDoesNot) {
  struct Case {
    uint16_t x, y;
    int16_t expected;
  };
  // Rectangle (10, 20) to (30, 40).
  const Case cases[] = {
      {10, 20, 1}, {30, 40, 1}, {10, 40, 1}, {30, 20, 1}, {20, 30, 1},
      {9, 30, 0},  {31, 30, 0}, {20, 19, 0}, {20, 41, 0},
  };
  // The four misses step one pixel past one edge while the other coordinate stays midway, so a
  // failure points at a single comparison: (31, 30) can fail only on the right edge, 30.
  for (const Case& c : cases) {
    EXPECT_EQ(point_in_rect(c.x, c.y, 10, 20, 30, 40), c.expected) << c.x << "," << c.y;
  }
  // Corners reversed: the rectangle holds nothing.
  EXPECT_EQ(point_in_rect(20, 30, 30, 20, 10, 40), 0);
  // The comparisons are unsigned: a rectangle of table zeros holds (0, 0) only.
  EXPECT_EQ(point_in_rect(0, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(point_in_rect(0xFFFF, 0, 0, 0, 0, 0), 0);
}

using RuntimeLayout = Runtime;

// The origin is half the space left over in an area 320 wide and 228 high, and the far corner is
// origin + size - 1. For 225 x 140: x1 = (320 - 225) / 2 = 47 and x2 = 47 + 225 - 1 = 271; y1 =
// (228 - 140) / 2 = 44 and y2 = 183.
TEST_F(RuntimeLayout, DialogIsCentredAboveTheStatusBar) {
  struct Case {
    uint16_t width, height;
    int16_t x1, y1, x2, y2;
  };
  const Case cases[] = {
      {225, 140, 47, 44, 271, 183},
      {150, 50, 85, 89, 234, 138},
      {320, 228, 0, 0, 319, 227},
      {101, 101, 109, 63, 209, 163},   // odd differences round down
  };
  for (const Case& c : cases) {
    Dialog dialog{.width = c.width, .height = c.height, .title = ""};
    ASSERT_EQ(layout_dialog(&dialog), 0);
    EXPECT_EQ(dialog.x1, c.x1) << c.width;
    EXPECT_EQ(dialog.y1, c.y1) << c.height;
    EXPECT_EQ(dialog.x2, c.x2) << c.width;
    EXPECT_EQ(dialog.y2, c.y2) << c.height;
  }
}

// Widget offsets count from the dialog's left edge and from 11 rows below its top edge. With the
// dialog at (85, 89), dy 0 lands on row 100 and dy 4 on row 104.
TEST_F(RuntimeLayout, WidgetRectanglesAndButtonCaption) {
  // Must be set before the layout, which measures the caption from the font's glyph widths.
  fenwy.font_table['W'].width = 7;
  Button ok{.dx = 10, .dy = 4, .width = 50, .label = "WWW", .help = ""};   // caption 21 wide
  Label label{.dx = 3, .dy = 0, .text = "x", .color = 4};
  Selector selector{.dx = 5, .dy = 20, .width = 60, .items = nullptr, .count = 0, .current = 0};
  char text[8] = "17";
  EditBox box{.dx = 70, .dy = 20, .width = 40, .text = text, .max_len = 5, .numeric = 1};
  WidgetEntry widgets[] = {
      {.kind = WIDGET_BUTTON, .data = &ok},
      {.kind = WIDGET_LABEL, .data = &label},
      {.kind = WIDGET_SELECTOR, .data = &selector},
      {.kind = WIDGET_EDITBOX, .data = &box},
  };
  Dialog dialog{.width = 150, .height = 50, .widgets = widgets, .widget_count = 4, .title = ""};
  ASSERT_EQ(layout_dialog(&dialog), 0);   // at (85, 89)

  const WidgetEntry& b = widgets[0];
  EXPECT_EQ(b.x1, 95);
  EXPECT_EQ(b.y1, 104);
  EXPECT_EQ(b.x2, 144);
  EXPECT_EQ(b.y2, 114);
  // The button's own record gets the same rectangle as its table entry, so the two must agree.
  EXPECT_EQ(ok.x1, 95);
  EXPECT_EQ(ok.y1, 104);
  EXPECT_EQ(ok.x2, 144);
  EXPECT_EQ(ok.y2, 114);
  // The caption is centred by its measured width: (50 - 21) / 2 = 14 after rounding down. It sits
  // 3 rows below the button's top.
  EXPECT_EQ(ok.text_x, 95 + 14);
  EXPECT_EQ(ok.text_y, 107);

  // A label takes its corner and keeps the far corner of its table.
  EXPECT_EQ(widgets[1].x1, 88);
  EXPECT_EQ(widgets[1].y1, 100);
  EXPECT_EQ(widgets[1].x2, 0);
  EXPECT_EQ(widgets[1].y2, 0);

  // Selectors and edit boxes take their width from their record but are 11 rows high like the
  // button: 90 + 60 - 1 = 149 across, 120 to 130 down.
  EXPECT_EQ(widgets[2].x1, 90);
  EXPECT_EQ(widgets[2].y1, 120);
  EXPECT_EQ(widgets[2].x2, 149);
  EXPECT_EQ(widgets[2].y2, 130);

  EXPECT_EQ(widgets[3].x1, 155);
  EXPECT_EQ(widgets[3].x2, 194);
  EXPECT_EQ(widgets[3].y2, 130);
  // A limit that is not 0 and a text that is not empty both survive the layout.
  EXPECT_EQ(box.max_len, 5);
  EXPECT_STREQ(text, "17");
}

// The layout writes the default "0" into the caller's own buffer, so even an empty text needs
// writable room for two bytes. The default does not depend on the numeric flag, which is 0 here.
TEST_F(RuntimeLayout, EditBoxDefaults) {
  char empty[8] = "";
  char filled[8] = "abc";
  EditBox a{.width = 40, .text = empty, .max_len = 0};
  EditBox b{.width = 40, .text = filled, .max_len = 0};
  WidgetEntry widgets[] = {{.kind = WIDGET_EDITBOX, .data = &a}, {.kind = WIDGET_EDITBOX, .data = &b}};
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 2, .title = ""};
  ASSERT_EQ(layout_dialog(&dialog), 0);
  EXPECT_EQ(a.max_len, 1024);
  EXPECT_STREQ(empty, "0");
  EXPECT_STREQ(filled, "abc");
}

TEST_F(RuntimeLayout, InertKindsKeepTheirTableRectangle) {
  int payload = 0;
  // Static, so the table outlives this test after its address has been handed to the registry. Its
  // handlers are all left empty, which the layout, drawing and release must tolerate.
  static const CustomWidgetOps no_init{};
  register_widget_kind(WIDGET_CUSTOM + 1, &no_init);
  WidgetEntry widgets[] = {
      {.kind = 0, .data = &payload, .x1 = 1, .y1 = 2, .x2 = 3, .y2 = 4},
      {.kind = 6, .data = &payload, .x1 = 5, .y1 = 6, .x2 = 7, .y2 = 8},
      {.kind = 127, .data = &payload, .x1 = 9, .y1 = 10, .x2 = 11, .y2 = 12},
      {.kind = WIDGET_CUSTOM + 0, .data = &payload, .x1 = 13, .y1 = 14, .x2 = 15, .y2 = 16},
      {.kind = WIDGET_CUSTOM + 1, .data = &payload, .x1 = 17, .y1 = 18, .x2 = 19, .y2 = 20},
  };
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 5, .title = ""};
  ASSERT_EQ(layout_dialog(&dialog), 0);
  draw_dialog(&dialog);
  release_widgets(&dialog);
  // Entry i was given 1 + 4i to 4 + 4i, so entry 3 must still hold 13, 14, 15, 16 after all three
  // passes.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(widgets[i].x1, 1 + 4 * i);
    EXPECT_EQ(widgets[i].y1, 2 + 4 * i);
    EXPECT_EQ(widgets[i].x2, 3 + 4 * i);
    EXPECT_EQ(widgets[i].y2, 4 + 4 * i);
  }
}

// A picture's size comes from its file, not its record: 12 x 7 at (114, 107) ends at (125, 113).
// The top is 94 + 11 + 2 = 107.
TEST_F(RuntimeLayout, PicturePlacementAndPalette) {
  write_pcx("pic.pcx", 12, 7, [](int x, int y) { return 32 + x + y; });
  uint8_t before[768];
  modex_read_dac(before, 0, 255);

  Picture plain{.dx = 4, .dy = 2, .file = "pic.pcx", .use_palette = 0};
  WidgetEntry widgets[] = {{.kind = WIDGET_PICTURE, .data = &plain}};
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 1, .title = ""};
  ASSERT_EQ(layout_dialog(&dialog), 0);   // at (110, 94)
  EXPECT_EQ(widgets[0].x1, 114);
  EXPECT_EQ(widgets[0].y1, 107);
  EXPECT_EQ(widgets[0].x2, 125);
  EXPECT_EQ(widgets[0].y2, 113);
  ASSERT_NE(plain.image.pixels, nullptr);
  EXPECT_EQ(std::memcmp(vga::dac(), before, 768), 0);
  // The second layout loads into the same Picture, so the first pixel block has to go back before
  // its pointer is replaced.
  release_widgets(&dialog);

  plain.use_palette = 1;
  ASSERT_EQ(layout_dialog(&dialog), 0);
  const uint8_t* dac = vga::dac();
  EXPECT_EQ(std::memcmp(dac, before, 96), 0);   // registers 0..31 untouched
  // Colour k is expected as 8-bit (k, 255 - k, k / 2), cut to 6 bits by the shift. For k = 200
  // that gives 50, 13 and 25.
  for (int k = 32; k < 256; ++k) {
    ASSERT_EQ(dac[3 * k], k >> 2) << k;
    ASSERT_EQ(dac[3 * k + 1], (255 - k) >> 2) << k;
    ASSERT_EQ(dac[3 * k + 2], (k / 2) >> 2) << k;
  }
  release_widgets(&dialog);
}

TEST_F(RuntimeLayout, FailedInitStopsBeforeTheWidgets) {
  // Static because the on_close lambda captures nothing and so cannot reach an ordinary local. The
  // separate reset keeps a repeated run in one process from starting with an old count.
  static int closes;
  closes = 0;
  char text[8] = "";
  // Empty text and a limit of 0 are what the layout would replace with "0" and 1024, so finding
  // them unchanged shows that it never reached this widget.
  EditBox box{.width = 40, .text = text};
  WidgetEntry widgets[] = {{.kind = WIDGET_EDITBOX, .data = &box}};
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 1, .title = "",
                .on_init = [] { return ERR_FILE; },
                .on_close = [] { ++closes; }};
  // A copy of the page and the frame count are taken first, to show that a failed on_init leaves
  // nothing drawn and lets no frame pass.
  std::vector<uint8_t> page(vga::page(DRAW_PAGE), vga::page(DRAW_PAGE) + MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);
  const uint64_t frames = headless::frame_count();
  EXPECT_EQ(run_dialog(&dialog), ERR_FILE);
  EXPECT_STREQ(text, "");          // widgets were not set up
  EXPECT_EQ(box.max_len, 0);
  // on_close pairs with a successful opening, so a refused on_init does not call it.
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(std::memcmp(vga::page(DRAW_PAGE), page.data(), page.size()), 0);
  EXPECT_EQ(headless::frame_count(), frames);
}

// Widgets are set up in table order, so two pictures are loaded when the third fails. Both must be
// released by run_dialog itself, as the caller gets only the error code.
TEST_F(RuntimeLayout, MissingPictureReleasesThoseAlreadyLoaded) {
  write_pcx("a.pcx", 8, 8, [](int, int) { return 40; });
  // Taken before the first load, so an equal count afterwards means both pixel blocks were given
  // back.
  const uint32_t blocks = dos_mem_used_blocks();
  Picture first{.file = "a.pcx"};
  Picture second{.dx = 10, .file = "a.pcx"};
  Picture missing{.dx = 20, .file = "none.pcx"};
  char text[8] = "";
  EditBox later{.width = 40, .text = text};
  WidgetEntry widgets[] = {
      {.kind = WIDGET_PICTURE, .data = &first},
      {.kind = WIDGET_PICTURE, .data = &second},
      {.kind = WIDGET_PICTURE, .data = &missing},
      {.kind = WIDGET_EDITBOX, .data = &later, .x1 = 1, .y1 = 1, .x2 = 1, .y2 = 1},
  };
  static int closes;
  closes = 0;
  Dialog dialog{.width = 100, .height = 40, .widgets = widgets, .widget_count = 4, .title = "",
                .on_close = [] { ++closes; }};
  const uint64_t frames = headless::frame_count();
  EXPECT_EQ(run_dialog(&dialog), ERR_FILE);
  EXPECT_EQ(dos_mem_used_blocks(), blocks);
  // The pointers are cleared as well as the blocks freed, so a later release cannot free them
  // twice.
  EXPECT_EQ(first.image.pixels, nullptr);
  EXPECT_EQ(second.image.pixels, nullptr);
  // A layout that had gone on would have moved this edge from 1 to the dialog's left edge, 110.
  EXPECT_EQ(widgets[3].x1, 1);     // entries after the failure are untouched
  EXPECT_STREQ(text, "");
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(headless::frame_count(), frames);
}

}  // namespace
}  // namespace runtime_test
