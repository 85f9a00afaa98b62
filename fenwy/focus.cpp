// The keyboard focus: which widget of the running dialog the keys work on,
// how Tab, the arrows, Enter and typed keys move and use it, and the frame
// that marks it on the composed page. The dialogs never see these keys; the
// mark is drawn only on the page that goes on screen, so the composed page
// (which handlers read back, as the map's colours) never holds it.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/modex.h"

namespace {

bool is_input(uint8_t kind) { return kind == WIDGET_SELECTOR || kind == WIDGET_EDITBOX; }
bool is_stop(uint8_t kind) { return is_input(kind) || kind == WIDGET_BUTTON; }

// Inputs first, then buttons, each in table order.
int32_t rank(const Dialog* dialog, int16_t index) {
  int32_t r = index;
  if (dialog->widgets[index].kind == WIDGET_BUTTON) r += dialog->widget_count;
  return r;
}

// The stop after (or before) the focused one, round the end; -1 when the
// dialog has none.
int16_t next_stop(const Dialog* dialog, int16_t from, bool back) {
  int16_t best = -1, wrap = -1;
  const int32_t here = from >= 0 ? rank(dialog, from) : (back ? INT32_MAX : -1);
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    if (!is_stop(dialog->widgets[i].kind)) continue;
    const int16_t index = static_cast<int16_t>(i);
    const int32_t r = rank(dialog, index);
    if (back) {
      if (r < here && (best < 0 || r > rank(dialog, best))) best = index;
      if (wrap < 0 || r > rank(dialog, wrap)) wrap = index;
    } else {
      if (r > here && (best < 0 || r < rank(dialog, best))) best = index;
      if (wrap < 0 || r < rank(dialog, wrap)) wrap = index;
    }
  }
  return best >= 0 ? best : wrap;
}

void press(const Button* button) {
  if (!button->on_click) return;
  EventCode code = button->on_click();
  if (code != 0) signal_event(code);
}

const Button* default_button(const Dialog* dialog) {
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    const WidgetEntry& entry = dialog->widgets[i];
    if (entry.kind == WIDGET_BUTTON && static_cast<const Button*>(entry.data)->is_default)
      return static_cast<const Button*>(entry.data);
  }
  return nullptr;
}

void step(WidgetEntry* entry, bool back) {
  Selector* selector = static_cast<Selector*>(entry->data);
  if (selector->count == 0) return;
  // The same steps as a click on the step mark's halves.
  if (back) {
    if (selector->current > 1) --selector->current;
  } else if (selector->current < selector->count) {
    ++selector->current;
  }
  draw_selector(entry);
}

bool starts_entry(uint16_t key) {
  return key == KEY_BACKSPACE || (key >= 32 && key < KEY_RUBOUT);
}

}  // namespace

void start_focus(Dialog* dialog) {
  const bool shown = fenwy.focus.shown;
  fenwy.focus = {};
  fenwy.focus.dialog = dialog;
  fenwy.focus.shown = shown;
  if (dialog->keyboard_focus) fenwy.focus.widget = next_stop(dialog, -1, false);
}

void focus_on_widget(int16_t index) {
  Dialog* dialog = fenwy.focus.dialog;
  if (dialog && dialog->keyboard_focus && index >= 0 && index < dialog->widget_count &&
      is_stop(dialog->widgets[index].kind))
    fenwy.focus.widget = index;
}

uint16_t next_key() {
  uint16_t key = fenwy.focus.handed_key;
  fenwy.focus.handed_key = 0;
  return key ? key : poll_key();
}

bool is_back_tab(uint16_t key) {
  return key == KEY_SHIFT_TAB || (key == KEY_TAB && (bios_shift_flags() & SHIFT_EITHER));
}

bool focus_key(Dialog* dialog, uint16_t key) {
  if (!dialog->keyboard_focus) return false;
  Focus& focus = fenwy.focus;
  WidgetEntry* focused = focus.widget >= 0 ? &dialog->widgets[focus.widget] : nullptr;
  const bool arrow = key == KEY_UP || key == KEY_DOWN || key == KEY_LEFT || key == KEY_RIGHT;
  const bool typed = focus.shown && focused && focused->kind == WIDGET_EDITBOX && starts_entry(key);
  if (key != KEY_TAB && key != KEY_SHIFT_TAB && key != KEY_ENTER && !arrow && !typed) return false;
  // What the keys change is drawn where the handlers draw, on the composed page.
  modex_set_active_page(DRAW_PAGE);
  if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
    focus.shown = true;
    focus.widget = next_stop(dialog, focus.widget, is_back_tab(key));
    focused = focus.widget >= 0 ? &dialog->widgets[focus.widget] : nullptr;
    show_status(focused && focused->kind == WIDGET_BUTTON ? static_cast<Button*>(focused->data)->help : "");
    return true;
  }
  if (arrow) {
    focus.shown = true;
    if (focused && focused->kind == WIDGET_SELECTOR) step(focused, key == KEY_UP || key == KEY_LEFT);
    return true;
  }
  if (key == KEY_ENTER) {
    focus.shown = true;
    if (focused && focused->kind == WIDGET_BUTTON) press(static_cast<Button*>(focused->data));
    else if (const Button* button = default_button(dialog)) press(button);
    return true;
  }
  // Typing reaches an edit box only once the focus is marked, so that keys
  // the dialogs ignore stay ignored until a focus key was pressed.
  focus.handed_key = key;
  edit_box_input(focused);
  return true;
}

void draw_focus_mark() {
  const Focus& focus = fenwy.focus;
  if (!focus.dialog || !focus.shown) return;
  if (focus.dialog->draw_keyboard_mark) {
    focus.dialog->draw_keyboard_mark();
    return;
  }
  if (focus.widget < 0) return;
  const WidgetEntry& entry = focus.dialog->widgets[focus.widget];
  draw_frame(static_cast<int16_t>(entry.x1 - FOCUS_GAP), static_cast<int16_t>(entry.y1 - FOCUS_GAP),
             static_cast<int16_t>(entry.x2 + FOCUS_GAP), static_cast<int16_t>(entry.y2 + FOCUS_GAP), FOCUS_COLOUR);
}

void show_keyboard_mark() { fenwy.focus.shown = true; }
