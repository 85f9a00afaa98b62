// Drawing of dialogs and widget faces: one dialog of every widget kind, in
// each of the four frame styles, compared with reference pictures and with
// what the drawing rules give; and a button drawn held and normal again.
#include "tests/fenwy/runtime_fixture.h"
#include "tests/support/look.h"
#include "tests/support/testsupport.h"

namespace runtime_test {
namespace {

const char* const items[] = {"one", "two", "three"};
char numbers[8] = "123";
char letters[8] = "abc";
Button normal_button{.dx = 10, .dy = 5, .width = 50, .label = "OK", .help = ""};
Button held_button{.dx = 70, .dy = 5, .width = 50, .label = "Held", .help = ""};
Label label{.dx = 130, .dy = 5, .text = "\x0b\x04Red\x0b\x01\rBlue", .color = 0};
Picture opaque{.dx = 10, .dy = 25, .file = "p.pcx", .transparent = 0};
Picture see_through{.dx = 40, .dy = 25, .file = "p.pcx", .transparent = 1};
Selector no_item{.dx = 70, .dy = 25, .width = 60, .items = items, .count = 3, .current = 0};
Selector second{.dx = 70, .dy = 40, .width = 60, .items = items, .count = 3, .current = 2};
EditBox sunken{.dx = 10, .dy = 60, .width = 60, .text = numbers, .numeric = 1, .raised = 0};
EditBox raised{.dx = 80, .dy = 60, .width = 60, .text = letters, .raised = 1};
const CustomWidgetOps block_ops{
    .op_init = [](WidgetEntry* e, Dialog* d) {
      e->x1 = static_cast<int16_t>(d->x1 + 150);
      e->y1 = static_cast<int16_t>(d->y1 + 75);
      e->x2 = static_cast<int16_t>(e->x1 + 29);
      e->y2 = static_cast<int16_t>(e->y1 + 19);
    },
    .op_draw = [](WidgetEntry* e) { modex_fill_block(e->x1, e->y1, e->x2, e->y2, 2); },
};
int unused;
WidgetEntry widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &normal_button},
    {.kind = WIDGET_BUTTON, .data = &held_button},
    {.kind = WIDGET_LABEL, .data = &label},
    {.kind = WIDGET_PICTURE, .data = &opaque},
    {.kind = WIDGET_PICTURE, .data = &see_through},
    {.kind = WIDGET_SELECTOR, .data = &no_item},
    {.kind = WIDGET_SELECTOR, .data = &second},
    {.kind = WIDGET_EDITBOX, .data = &sunken},
    {.kind = WIDGET_EDITBOX, .data = &raised},
    {.kind = WIDGET_CUSTOM + 2, .data = &unused},
    {.kind = 0, .data = &unused, .x1 = 70, .y1 = 130, .x2 = 100, .y2 = 150},   // never drawn
};
Dialog dialog{.width = 200, .height = 120, .widgets = widgets, .widget_count = 11, .title = "Every kind"};

using RuntimeDraw = Runtime;

TEST_F(RuntimeDraw, EveryKindInEachFrameStyle) {
  // A 16 x 12 picture of stripes with a see-through (colour 0) window.
  write_pcx("p.pcx", 16, 12, [](int x, int y) { return x >= 4 && x < 12 && y >= 3 && y < 9 ? 0 : 32 + x + 16 * (y / 4); });
  register_widget_kind(WIDGET_CUSTOM + 2, &block_ops);
  struct Case {
    uint16_t flags;
    const char* golden;
  };
  const Case cases[] = {
      {0, "tests/golden/fenwy/dialog-flat.png"},
      {DLG_BORDER, "tests/golden/fenwy/dialog-border.png"},
      {DLG_RAISED, "tests/golden/fenwy/dialog-raised.png"},
      {DLG_BORDER | DLG_RAISED, "tests/golden/fenwy/dialog-border-raised.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    modex_set_active_page(DRAW_PAGE);
    modex_clear_page(7);
    show_status("");
    dialog.flags = c.flags;
    ASSERT_EQ(layout_dialog(&dialog), 0);
    modex_set_active_page(0);          // drawing a dialog makes DRAW_PAGE active itself
    draw_dialog(&dialog);
    EXPECT_EQ(vga::active_page(), DRAW_PAGE);
    draw_button(&held_button, 1);
    plimtest::expect_frame_matches_golden(plimtest::page_frame(DRAW_PAGE), c.golden);
    // By the rules of tests/support/look.h: the dialog is centred above the
    // status bar, at (60, 54) - (259, 173), and its widgets count from
    // (60, 65) below the title bar.
    plimtest::Screen screen = plimtest::screen_of(plimtest::page_frame(DRAW_PAGE));
    EXPECT_TRUE(plimtest::shows_dialog_frame(screen, 60, 54, 259, 173, c.flags & DLG_BORDER,
                                             c.flags & DLG_RAISED));
    // The test font's glyphs open with a row of 4 ink pixels: the title's
    // first starts 5 pixels in and 3 down, within the border.
    int title_x = 60 + (c.flags & DLG_BORDER ? 1 : 0) + 5, title_y = 54 + (c.flags & DLG_BORDER ? 1 : 0) + 3;
    EXPECT_TRUE(plimtest::shows_area(screen, title_x - 4, title_y, title_x - 1, title_y, plimtest::FACE_RGB));
    EXPECT_TRUE(plimtest::shows_area(screen, title_x, title_y, title_x + 3, title_y, plimtest::INK_RGB));
    EXPECT_TRUE(plimtest::shows_status_bar(screen));
    EXPECT_TRUE(plimtest::shows_bevel(screen, 70, 70, 119, 80, plimtest::RAISED)) << "OK";
    EXPECT_TRUE(plimtest::shows_bevel(screen, 130, 70, 179, 80, plimtest::SUNKEN)) << "held";
    // The pictures' window of colour 0: ink when opaque; when see-through,
    // the body, which a border alone leaves in ink.
    plimtest::Rgb body = c.flags == DLG_BORDER ? plimtest::INK_RGB : plimtest::FACE_RGB;
    EXPECT_TRUE(plimtest::shows_area(screen, 70 + 4, 90 + 3, 70 + 11, 90 + 8, plimtest::INK_RGB));
    EXPECT_TRUE(plimtest::shows_area(screen, 100 + 4, 90 + 3, 100 + 11, 90 + 8, body));
    EXPECT_TRUE(plimtest::shows_area(screen, 210, 129, 239, 148, plimtest::text_colour(2))) << "custom";
    release_widgets(&dialog);
  }
}

TEST_F(RuntimeDraw, HeldButtonDrawnNormalAgainIsAsBefore) {
  WidgetEntry one[] = {{.kind = WIDGET_BUTTON, .data = &normal_button}};
  Dialog small{.width = 100, .height = 40, .widgets = one, .widget_count = 1, .title = "B"};
  ASSERT_EQ(layout_dialog(&small), 0);
  draw_dialog(&small);
  std::vector<uint8_t> before(vga::page(DRAW_PAGE), vga::page(DRAW_PAGE) + MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);
  draw_button(&normal_button, 1);
  EXPECT_NE(std::memcmp(vga::page(DRAW_PAGE), before.data(), before.size()), 0);
  draw_button(&normal_button, 0);
  EXPECT_EQ(std::memcmp(vga::page(DRAW_PAGE), before.data(), before.size()), 0);
}

}  // namespace
}  // namespace runtime_test
