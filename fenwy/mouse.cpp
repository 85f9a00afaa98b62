// The mouse as the library sees it: the one-slot state that the driver's
// event handler overwrites, the snapshot that one pass of a loop works on,
// the pointer picture, and the page flip that shows DRAW_PAGE with the
// pointer drawn on top.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/console.h"
#include "platform/pc/modex.h"

void mouse_event_handler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y) {
  fenwy.mouse_state.x = x;
  fenwy.mouse_state.y = y;
  fenwy.mouse_state.buttons = static_cast<int16_t>(buttons);
  fenwy.mouse_state.events = static_cast<int16_t>(events);
}

void take_mouse_event() {
  fenwy.cur_x = static_cast<int16_t>(fenwy.mouse_state.x / 2);
  fenwy.cur_y = static_cast<int16_t>(fenwy.mouse_state.y);
  fenwy.cur_events = fenwy.mouse_state.events;
  fenwy.cur_buttons = fenwy.mouse_state.buttons;
  fenwy.mouse_state.events = 0;
}

// The back page gets DRAW_PAGE and the pointer over it, and is shown.
static int16_t compose_back_page() {
  modex_set_active_page(fenwy.back_page);
  modex_copy_page(DRAW_PAGE, fenwy.back_page);
  draw_focus_mark();
  if (fenwy.pointer_pixels) {
    modex_draw_bitmap_transparent(fenwy.pointer_pixels, fenwy.cur_x, fenwy.cur_y, fenwy.pointer_width, fenwy.pointer_height);
  }
  int16_t shown = fenwy.back_page;
  fenwy.back_page = static_cast<int16_t>(1 - fenwy.back_page);
  return shown;
}

void redraw_pointer() { modex_set_display_page(compose_back_page()); }

uint16_t redraw_pointer_and_wait(uint16_t retraces) {
  uint16_t passed = flip_and_wait_input(compose_back_page(), retraces);
  return passed > 0 ? passed : 1;
}
