// Library-private pieces shared between the runtime's source files: the modal
// loop's state and steps, the widgets' own drawing and input, the mouse state
// the driver's handler fills, and the pointer's picture. Applications use
// fenwy.h alone; tests include this to drive and inspect the loop directly.
#pragma once
#include "fenwy/fenwy.h"

// ---- The modal loop ------------------------------------------------------
extern int16_t pressed_widget;
extern int16_t close_flag, quit_flag, error_flag;
extern Dialog* root_dialog;
extern QuitCallback quit_callback;

ErrorCode init_widgets(Dialog* dialog);
void dispatch_event(Dialog* dialog);
void set_widget_look(WidgetEntry* widgets, int16_t index, int16_t held);
void click_widget(WidgetEntry* widgets, int16_t index);
void hover_widget(WidgetEntry* widgets, int16_t index);
void release_widgets(Dialog* dialog);

// ---- Widgets -----------------------------------------------------------------
void draw_widgets(Dialog* dialog);
void draw_button(Button* button, int16_t pressed);
void draw_selector(WidgetEntry* entry);
void draw_edit_box(WidgetEntry* entry);
void step_selector(WidgetEntry* entry);
void edit_box_input(WidgetEntry* entry);

// The operations of a custom kind, or null when the kind is not custom or
// nothing is registered for it.
inline const CustomWidgetOps* custom_ops(uint8_t kind) {
  return kind >= WIDGET_CUSTOM ? widget_kinds[kind & 127] : nullptr;
}

// ---- Mouse state and pointer -----------------------------------------------
constexpr uint16_t PASS_REQUEST = 128;

struct MouseState {
  uint16_t x;          // 0..639
  uint16_t y;          // 0..239
  int16_t buttons;     // MOUSE_BUTTON_* bits
  int16_t events;      // MOUSE_* event bits; 0 none pending
};
extern volatile MouseState mouse_state;
extern int16_t cur_x, cur_y, cur_buttons, cur_events;
extern Image pointer_image;
extern FarBlock pointer_pixels;
extern int16_t pointer_width, pointer_height;

void mouse_event_handler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);
void take_mouse_event();

// Tests only: forgets the root dialog and every flag, the pressed widget, the
// pending and current mouse state, the back page and every registered kind.
void fenwy_reset_runtime();
