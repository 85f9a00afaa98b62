// Library-private pieces shared between the runtime's source files: the modal
// loop's steps, the widgets' own drawing and input, and the mouse handler and
// snapshot that fill the state's mouse fields. Applications use fenwy.h
// alone; tests include this to drive and inspect the loop directly.
#pragma once
#include "fenwy/fenwy.h"

// ---- The modal loop ------------------------------------------------------
ErrorCode init_widgets(Dialog* dialog);
void dispatch_event(Dialog* dialog);
void set_widget_look(WidgetEntry* widgets, int16_t index, int16_t held);
void click_widget(WidgetEntry* widgets, int16_t index);
void hover_widget(WidgetEntry* widgets, int16_t index);
void release_widgets(Dialog* dialog);

// ---- Keyboard focus (focus.cpp) -------------------------------------------------
using Focus = FenwyState::Focus;
// A dialog's run begins: its first stop focused; the mark shown if it was.
void start_focus(Dialog* dialog);
// A click on a widget moves the focus there too.
void focus_on_widget(int16_t index);
// The key an edit box's entry handed back, else poll_key's.
uint16_t next_key();
// Shift+Tab, in either of the forms a keyboard gives it.
bool is_back_tab(uint16_t key);
// True when the key was a focus key of this dialog and has been used.
bool focus_key(Dialog* dialog, uint16_t key);
// On the page being composed for the screen, before the pointer.
void draw_focus_mark();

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
  return kind >= WIDGET_CUSTOM ? fenwy.widget_kinds[kind & 127] : nullptr;
}

// ---- Mouse state and pointer -----------------------------------------------
constexpr uint16_t PASS_REQUEST = 128;

void mouse_event_handler(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y);
void take_mouse_event();
// redraw_pointer, whose flip then waits on for input or the rest of retraces
// retraces in the same wait; the retraces that passed, at least the flip's.
uint16_t redraw_pointer_and_wait(uint16_t retraces);

// Tests only: the library's state as at power-on (no font, pointer or quit
// callback, no dialog run, no kind registered, nothing pending).
void fenwy_reset_runtime();
