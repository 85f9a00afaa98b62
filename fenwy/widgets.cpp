// The two input widgets: the selector, stepped by clicks on its step mark,
// and the edit box with its own text-entry loop, blinking cursor and the
// tidying of numeric texts; also the conversion between numeric edit texts
// and 16-bit values that the dialogs' owners use.
#include <cstring>

#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/bios.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/console.h"

void step_selector(WidgetEntry* entry) {
  Selector* selector = static_cast<Selector*>(entry->data);
  if (selector->count == 0) return;
  if (fenwy.cur_x < entry->x2 - STEP_STRIP_LEFT || fenwy.cur_x > entry->x2 - STEP_STRIP_RIGHT) return;
  int half = (entry->y2 - entry->y1 + 1) / 2;
  if (fenwy.cur_y - entry->y1 < half) {
    if (selector->current > 1) --selector->current;
  } else {
    if (selector->current < selector->count) ++selector->current;
  }
  draw_selector(entry);
}

int16_t edit_text_value(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  // Kept modulo 65536 throughout, so no text can overflow it.
  uint16_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = static_cast<uint16_t>(value * 10u + static_cast<uint16_t>(*text - '0'));
  }
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

void format_number(int16_t value, char* text) {
  int32_t v = value;
  char digits[6];
  int n = 0;
  uint32_t magnitude = static_cast<uint32_t>(v < 0 ? -v : v);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (v < 0) *text++ = '-';
  while (n > 0) *text++ = digits[--n];
  *text = '\0';
}

static bool key_accepted(const EditBox* box, uint16_t key) {
  if (key >= 128) return false;
  if (box->numeric == 0) return key >= 32;
  if (box->numeric == 1) return (key >= '0' && key <= '9') || key == '-';
  return false;
}

static void redraw_face(WidgetEntry* entry) {
  modex_set_active_page(DRAW_PAGE);
  draw_edit_box(entry);
}

void edit_box_input(WidgetEntry* entry) {
  EditBox* box = static_cast<EditBox*>(entry->data);
  int16_t countdown = 0;
  bool cursor_on = true;   // what the next blink step draws
  host_text_entry(true, box->numeric == 1);

  for (;;) {
    uint16_t key = next_key();
    // A stop from the host ends the entry and, through the quit, the dialogs.
    if (host_break_requested()) {
      signal_event(EV_QUIT);
      break;
    }
    if (key != 0) {
      if (box->on_key) box->on_key(&key);
      // In a dialog with a keyboard focus, Tab ends the entry as Enter does,
      // and goes on to move the focus.
      const Dialog* running = fenwy.focus.dialog;
      if ((key == KEY_TAB || key == KEY_SHIFT_TAB) && running && running->keyboard_focus) {
        fenwy.focus.handed_key = key;
        break;
      }
      size_t length = std::strlen(box->text);
      if (key == KEY_BACKSPACE) {
        if (length > 0) box->text[length - 1] = '\0';
        redraw_face(entry);
      } else if (key != KEY_ENTER && key != KEY_ESC && key != KEY_RUBOUT && key_accepted(box, key)) {
        if (length < box->max_len) {
          box->text[length] = static_cast<char>(key);
          box->text[length + 1] = '\0';
          redraw_face(entry);
        }
      }
      if (key == KEY_ENTER || key == KEY_ESC) break;
      continue;
    }

    take_mouse_event();
    if (countdown == 0) {
      modex_set_active_page(DRAW_PAGE);
      int16_t x = static_cast<int16_t>(entry->x1 + BOX_TEXT_INDENT + text_width(box->text));
      int16_t y = static_cast<int16_t>(entry->y1 + CURSOR_DROP);
      modex_line(x, y, static_cast<int16_t>(x + CURSOR_LENGTH - 1), y,
                 cursor_on ? COLOUR_INK : COLOUR_FACE);
      countdown = cursor_on ? CURSOR_ON_PASSES : CURSOR_OFF_PASSES;
      cursor_on = !cursor_on;
    } else {
      --countdown;
    }
    if ((fenwy.cur_events & MOUSE_LEFT_PRESSED) &&
        !point_in_rect(static_cast<uint16_t>(fenwy.cur_x), static_cast<uint16_t>(fenwy.cur_y),
                       static_cast<uint16_t>(entry->x1), static_cast<uint16_t>(entry->y1),
                       static_cast<uint16_t>(entry->x2), static_cast<uint16_t>(entry->y2))) {
      // The dialog loop takes the same press again, where the pointer is now.
      fenwy.mouse_state.events = fenwy.cur_events;
      break;
    }
    // The flip, and the passes after it up to the next blink step, which would
    // each flip the same picture, in one wait: input ends it where the pass
    // it fell in would have seen it.
    countdown = static_cast<int16_t>(countdown - (redraw_pointer_and_wait(static_cast<uint16_t>(countdown + 1)) - 1));
  }

  host_text_entry(false, box->numeric == 1);
  if (box->numeric == 1) format_number(edit_text_value(box->text), box->text);
  redraw_face(entry);
  show_status("");
}
