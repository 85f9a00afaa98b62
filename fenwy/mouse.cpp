// The mouse as the library sees it: the one-slot state that the driver's
// event handler overwrites, the snapshot that one pass of a loop works on,
// the pointer picture, and the page flip that shows DRAW_PAGE with the
// pointer drawn on top.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/modex.h"

volatile MouseState mouse_state = {};
int16_t cur_x = 0, cur_y = 0, cur_buttons = 0, cur_events = 0;
int16_t back_page = 0;
Image pointer_image = {};
FarBlock pointer_pixels = nullptr;
int16_t pointer_width = 0, pointer_height = 0;

void mouse_event_handler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y) {
  mouse_state.x = x;
  mouse_state.y = y;
  mouse_state.buttons = static_cast<int16_t>(buttons);
  mouse_state.events = static_cast<int16_t>(events);
}

void take_mouse_event() {
  cur_x = static_cast<int16_t>(mouse_state.x / 2);
  cur_y = static_cast<int16_t>(mouse_state.y);
  cur_events = mouse_state.events;
  cur_buttons = mouse_state.buttons;
  mouse_state.events = 0;
}

void redraw_pointer() {
  modex_set_active_page(back_page);
  modex_copy_page(DRAW_PAGE, back_page);
  if (pointer_pixels) {
    modex_draw_bitmap_transparent(pointer_pixels, cur_x, cur_y, pointer_width, pointer_height);
  }
  modex_set_display_page(back_page);
  back_page = static_cast<int16_t>(1 - back_page);
}
