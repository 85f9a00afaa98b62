// The modal dialog loop and the dispatch of mouse events to a dialog's
// widgets and handlers. A handler may run another dialog from inside the
// loop; the flags that end dialogs are library-wide, so a quit or an error
// ends every dialog on the stack in turn.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/console.h"

static bool pointer_in(const WidgetEntry& entry) {
  return point_in_rect(static_cast<uint16_t>(fenwy.cur_x), static_cast<uint16_t>(fenwy.cur_y),
                       static_cast<uint16_t>(entry.x1), static_cast<uint16_t>(entry.y1),
                       static_cast<uint16_t>(entry.x2), static_cast<uint16_t>(entry.y2)) != 0;
}

static int16_t widget_under_pointer(const Dialog* dialog) {
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    if (pointer_in(dialog->widgets[i])) return static_cast<int16_t>(i);
  }
  return -1;
}

static void signal_nonzero(EventCode code) {
  if (code != 0) signal_event(code);
}

static ErrorCode run_dialog_passes(Dialog* dialog) {
  if (!fenwy.root_dialog) fenwy.root_dialog = dialog;
  ErrorCode code = layout_dialog(dialog);
  if (code != 0) return code;
  draw_dialog(dialog);
  start_focus(dialog);

  uint16_t x = 0, y = 0, buttons = 0;
  mouse_read_state(&x, &y, &buttons);
  fenwy.mouse_state.x = x;
  fenwy.mouse_state.y = y;
  fenwy.mouse_state.events = static_cast<int16_t>(PASS_REQUEST);

  for (;;) {
    uint16_t key = next_key();
    // The host asked to stop (window closed, a signal): end as a quit does,
    // without handing this pass's key or mouse event to any handler.
    if (host_break_requested()) {
      signal_event(EV_QUIT);
      break;
    }
    // The dialog's own handler sees every key first; a key it does nothing
    // with may move or use the keyboard focus.
    if (key != 0) {
      EventCode result = dialog->on_key ? dialog->on_key(key) : 0;
      signal_nonzero(result);
      if (dialog->on_key) fenwy.mouse_state.events = static_cast<int16_t>(PASS_REQUEST);
      // An entry that a typed key opened may end on a press outside its box,
      // which stays pending for this pass to take, as after a click.
      if (result == 0 && focus_key(dialog, key) && fenwy.mouse_state.events == 0)
        fenwy.mouse_state.events = static_cast<int16_t>(PASS_REQUEST);
    }
    if (fenwy.mouse_state.events == 0) {
      // Nothing came: sleep until something does, in one wait.
      if (key == 0) wait_input(0);
      continue;
    }
    take_mouse_event();
    modex_set_active_page(DRAW_PAGE);
    if (point_in_rect(static_cast<uint16_t>(fenwy.cur_x), static_cast<uint16_t>(fenwy.cur_y),
                      static_cast<uint16_t>(dialog->x1), static_cast<uint16_t>(dialog->y1),
                      static_cast<uint16_t>(dialog->x2), static_cast<uint16_t>(dialog->y2))) {
      dispatch_event(dialog);
    }
    redraw_pointer();
    if (fenwy.close_flag || fenwy.quit_flag || fenwy.error_flag) break;
  }

  close_dialog(dialog);
  if (fenwy.error_flag) return ERR_EVENT;
  if (fenwy.quit_flag && fenwy.quit_callback) fenwy.quit_callback();
  fenwy.close_flag = 0;
  if (dialog != fenwy.root_dialog) draw_dialog(fenwy.root_dialog);
  return ERR_NONE;
}

ErrorCode run_dialog(Dialog* dialog) {
  // fenwy.pressed_widget indexes the running dialog's widgets. A dialog run from a
  // key or motion handler may end with one of its own widgets held, and that
  // index could lie past the end of the enclosing dialog's array; so the
  // enclosing dialog gets back the value it had.
  // The keyboard focus is the running dialog's in the same way.
  const int16_t enclosing_pressed = fenwy.pressed_widget;
  const Focus enclosing_focus = fenwy.focus;
  fenwy.pressed_widget = -1;
  ErrorCode code = run_dialog_passes(dialog);
  fenwy.pressed_widget = enclosing_pressed;
  fenwy.focus = enclosing_focus;
  return code;
}

void dispatch_event(Dialog* dialog) {
  WidgetEntry* widgets = dialog->widgets;
  const int16_t p = fenwy.pressed_widget;
  const bool in_p = p != -1 && pointer_in(widgets[p]);

  if ((fenwy.cur_events & MOUSE_MOVED) && p != -1 && !in_p) {
    set_widget_look(widgets, p, 0);
    return;
  }
  if ((fenwy.cur_events & MOUSE_LEFT_RELEASED) && p != -1) {
    set_widget_look(widgets, p, 0);
    if (in_p) click_widget(widgets, p);
    fenwy.pressed_widget = -1;
    return;
  }
  if (fenwy.cur_events & MOUSE_LEFT_PRESSED) {
    int16_t hit = widget_under_pointer(dialog);
    if (hit != -1) {
      fenwy.pressed_widget = hit;
      set_widget_look(widgets, hit, 1);
      return;
    }
  }
  if ((fenwy.cur_buttons & MOUSE_BUTTON_LEFT) && p != -1 && in_p) {
    set_widget_look(widgets, p, 1);
    return;
  }
  if (fenwy.cur_events & MOUSE_MOVED) {
    int16_t hit = widget_under_pointer(dialog);
    if (hit != -1) {
      fenwy.pressed_widget = -1;
      hover_widget(widgets, hit);
    } else if (dialog->on_move) {
      signal_nonzero(dialog->on_move(fenwy.cur_x, fenwy.cur_y, fenwy.cur_buttons));
    }
  }
}

void set_widget_look(WidgetEntry* widgets, int16_t index, int16_t held) {
  WidgetEntry& entry = widgets[index];
  if (entry.kind == WIDGET_BUTTON) {
    Button* button = static_cast<Button*>(entry.data);
    draw_button(button, held);
    show_status(held ? button->help : "");
    return;
  }
  const CustomWidgetOps* ops = custom_ops(entry.kind);
  if (ops && ops->op_pressed)
    ops->op_pressed(&entry, fenwy.cur_x, fenwy.cur_y, held ? LOOK_HELD : LOOK_NORMAL);
}

void click_widget(WidgetEntry* widgets, int16_t index) {
  WidgetEntry& entry = widgets[index];
  focus_on_widget(index);
  switch (entry.kind) {
    case WIDGET_BUTTON: {
      const Button* button = static_cast<const Button*>(entry.data);
      if (button->on_click) signal_nonzero(button->on_click());
      break;
    }
    case WIDGET_PICTURE: {
      const Picture* picture = static_cast<const Picture*>(entry.data);
      if (picture->on_click) signal_nonzero(picture->on_click(fenwy.cur_x, fenwy.cur_y));
      break;
    }
    case WIDGET_SELECTOR:
      step_selector(&entry);
      break;
    case WIDGET_EDITBOX:
      edit_box_input(&entry);
      break;
    default: {
      const CustomWidgetOps* ops = custom_ops(entry.kind);
      if (ops && ops->op_click) ops->op_click(&entry, fenwy.cur_x, fenwy.cur_y);
      break;
    }
  }
}

void hover_widget(WidgetEntry* widgets, int16_t index) {
  WidgetEntry& entry = widgets[index];
  if (entry.kind == WIDGET_PICTURE) {
    const Picture* picture = static_cast<const Picture*>(entry.data);
    if (picture->on_move) signal_nonzero(picture->on_move(fenwy.cur_x, fenwy.cur_y, fenwy.cur_buttons));
    return;
  }
  const CustomWidgetOps* ops = custom_ops(entry.kind);
  if (ops && ops->op_move) ops->op_move(&entry, fenwy.cur_x, fenwy.cur_y, fenwy.cur_buttons);
}

void release_widgets(Dialog* dialog) {
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    WidgetEntry& entry = dialog->widgets[i];
    if (entry.kind == WIDGET_PICTURE) {
      Picture* picture = static_cast<Picture*>(entry.data);
      if (picture->image.pixels) far_free(picture->image.pixels);
      continue;
    }
    const CustomWidgetOps* ops = custom_ops(entry.kind);
    if (ops && ops->op_release) ops->op_release(&entry);
  }
}

void close_dialog(Dialog* dialog) {
  release_widgets(dialog);
  if (dialog->on_close) dialog->on_close();
}

void fenwy_reset_runtime() { fenwy = FenwyState{}; }
