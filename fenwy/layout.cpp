// Dialog layout: the table of custom widget kinds, the turning of handler
// results into loop flags, the rectangle test, and the step that centres a
// dialog and sets up its widgets (positions, captions, pictures) each time
// it is run.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/modex.h"

int16_t register_widget_kind(uint8_t kind, const CustomWidgetOps* ops) {
  fenwy.widget_kinds[kind & 127] = ops;
  return 0;
}

int16_t signal_event(EventCode code) {
  if (code == EV_CLOSE) fenwy.close_flag = 1;
  else if (code == EV_QUIT) fenwy.quit_flag = 1;
  else if (code == EV_ERROR) fenwy.error_flag = 1;
  return 0;
}

int16_t point_in_rect(uint16_t x, uint16_t y, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  return x1 <= x && x <= x2 && y1 <= y && y <= y2 ? 1 : 0;
}

ErrorCode layout_dialog(Dialog* dialog) {
  // Centred in the area above the status bar, in 16-bit unsigned arithmetic.
  uint16_t x1 = static_cast<uint16_t>(MODEX_SCREEN_WIDTH - dialog->width) / 2;
  uint16_t y1 = static_cast<uint16_t>(STATUS_TOP - dialog->height) / 2;
  dialog->x1 = static_cast<int16_t>(x1);
  dialog->y1 = static_cast<int16_t>(y1);
  dialog->x2 = static_cast<int16_t>(x1 + dialog->width - 1);
  dialog->y2 = static_cast<int16_t>(y1 + dialog->height - 1);
  if (dialog->on_init) {
    ErrorCode code = dialog->on_init();
    if (code != 0) return code;
  }
  return init_widgets(dialog);
}

static void set_rect(WidgetEntry& entry, int16_t left, int16_t top, int16_t width, int16_t height) {
  entry.x1 = left;
  entry.y1 = top;
  entry.x2 = static_cast<int16_t>(left + width - 1);
  entry.y2 = static_cast<int16_t>(top + height - 1);
}

// A picture of this dialog failed to load: the ones before it would
// otherwise stay allocated, since a dialog whose set-up failed is never closed.
static void release_loaded_pictures(Dialog* dialog, uint16_t before) {
  for (uint16_t i = 0; i < before; ++i) {
    WidgetEntry& entry = dialog->widgets[i];
    if (entry.kind != WIDGET_PICTURE) continue;
    Picture* picture = static_cast<Picture*>(entry.data);
    if (picture->image.pixels) {
      far_free(picture->image.pixels);
      picture->image.pixels = nullptr;
    }
  }
}

// Widget offsets count from the dialog's left edge and from the first row
// below its title bar.
static void place(const Dialog* dialog, int16_t dx, int16_t dy, int16_t& left, int16_t& top) {
  left = static_cast<int16_t>(dialog->x1 + dx);
  top = static_cast<int16_t>(dialog->y1 + TITLE_BAR_HEIGHT + dy);
}

ErrorCode init_widgets(Dialog* dialog) {
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    WidgetEntry& entry = dialog->widgets[i];
    int16_t left = 0, top = 0;
    switch (entry.kind) {
      case WIDGET_BUTTON: {
        Button* button = static_cast<Button*>(entry.data);
        place(dialog, button->dx, button->dy, left, top);
        set_rect(entry, left, top, button->width, WIDGET_HEIGHT);
        button->x1 = entry.x1;
        button->y1 = entry.y1;
        button->x2 = entry.x2;
        button->y2 = entry.y2;
        // A caption wider than its button is centred all the same, running
        // past both edges, rather than being thrown off the page.
        int spare = button->width - static_cast<int>(text_width(button->label));
        button->text_x = static_cast<int16_t>(entry.x1 + (spare >> 1));
        button->text_y = static_cast<int16_t>(top + TEXT_DROP);
        break;
      }
      case WIDGET_LABEL: {
        Label* label = static_cast<Label*>(entry.data);
        place(dialog, label->dx, label->dy, left, top);
        entry.x1 = left;
        entry.y1 = top;
        break;
      }
      case WIDGET_PICTURE: {
        Picture* picture = static_cast<Picture*>(entry.data);
        place(dialog, picture->dx, picture->dy, left, top);
        picture->image.pixels = nullptr;
        ErrorCode code = load_pcx(picture->file, &picture->image);
        if (code != 0) {
          release_loaded_pictures(dialog, i);
          return code;
        }
        set_rect(entry, left, top, static_cast<int16_t>(picture->image.width),
                 static_cast<int16_t>(picture->image.height));
        if (picture->use_palette) modex_load_dac(picture->image.palette + 96, 32, 255, 0);
        break;
      }
      case WIDGET_SELECTOR: {
        Selector* selector = static_cast<Selector*>(entry.data);
        place(dialog, selector->dx, selector->dy, left, top);
        set_rect(entry, left, top, selector->width, WIDGET_HEIGHT);
        break;
      }
      case WIDGET_EDITBOX: {
        EditBox* box = static_cast<EditBox*>(entry.data);
        place(dialog, box->dx, box->dy, left, top);
        set_rect(entry, left, top, box->width, WIDGET_HEIGHT);
        if (box->max_len == 0) box->max_len = 1024;
        if (box->text[0] == '\0') {
          box->text[0] = '0';
          box->text[1] = '\0';
        }
        break;
      }
      default: {
        const CustomWidgetOps* ops = custom_ops(entry.kind);
        if (ops && ops->op_init) ops->op_init(&entry, dialog);
        break;
      }
    }
  }
  return ERR_NONE;
}
