// Dialog and widget drawing: the frame of a dialog (border, body, title bar,
// title) and the face of each widget kind, all onto the active page.
#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/pc/modex.h"

// Paints a whole dialog back to front: border fill, body, title bar, title text, then the widgets
// in table order, so whatever comes later covers what came before. The drawing helpers use the
// rectangles and text positions stored in the dialog, the widget entries and the buttons, so
// layout must have filled these in first. Selecting the page happens only here; the widget
// functions draw on whichever page is active.
int16_t draw_dialog(Dialog* dialog) {
  modex_set_active_page(DRAW_PAGE);
  int16_t x1 = dialog->x1, y1 = dialog->y1, x2 = dialog->x2, y2 = dialog->y2;
  if (dialog->flags & DLG_BORDER) {
    // The body and the title bar leave a 1-pixel border of this fill.
    modex_fill_block(x1, y1, x2, y2, COLOUR_INK);
    // Only the local copies shrink, so the dialog's stored rectangle keeps its full size: columns
    // 10 to 159 become 11 to 158.
    ++x1;
    ++y1;
    --x2;
    --y2;
  }
  // A flat face is drawn only when no flag is set; with DLG_BORDER alone the body keeps the ink
  // fill.
  if (dialog->flags & DLG_RAISED) {
    draw_bevel(x1, static_cast<int16_t>(y1 + TITLE_BAR_HEIGHT), x2, y2, BEVEL_RAISED);
  } else if (dialog->flags == 0) {
    modex_fill_block(x1, static_cast<int16_t>(y1 + TITLE_BAR_HEIGHT), x2, y2, COLOUR_FACE);
  }
  // The bar is 11 rows high with both ends included: from y1 = 20 it covers rows 20 to 30, and the
  // body starts at 31.
  draw_bevel(x1, y1, x2, static_cast<int16_t>(y1 + TITLE_BAR_HEIGHT - 1), BEVEL_RAISED);
  draw_text(dialog->title, static_cast<int16_t>(x1 + TEXT_INDENT), static_cast<int16_t>(y1 + TEXT_DROP),
            COLOUR_INK);
  draw_widgets(dialog);
  return 0;
}

void draw_widgets(Dialog* dialog) {
  for (uint16_t i = 0; i < dialog->widget_count; ++i) {
    WidgetEntry& entry = dialog->widgets[i];
    switch (entry.kind) {
      case WIDGET_BUTTON:
        draw_button(static_cast<Button*>(entry.data), 0);
        break;
      case WIDGET_LABEL: {
        const Label* label = static_cast<const Label*>(entry.data);
        draw_text(label->text, entry.x1, entry.y1, static_cast<uint8_t>(label->color));
        break;
      }
      case WIDGET_PICTURE: {
        const Picture* picture = static_cast<const Picture*>(entry.data);
        const Image& image = picture->image;
        // Leaves only the switch, so a picture without pixels is skipped and the remaining widgets
        // are still drawn.
        if (!image.pixels) break;
        int16_t w = static_cast<int16_t>(image.width), h = static_cast<int16_t>(image.height);
        if (picture->transparent) modex_draw_bitmap_transparent(image.pixels, entry.x1, entry.y1, w, h);
        else modex_draw_bitmap(image.pixels, entry.x1, entry.y1, w, h);
        break;
      }
      case WIDGET_SELECTOR:
        draw_selector(&entry);
        break;
      case WIDGET_EDITBOX:
        draw_edit_box(&entry);
        break;
      default: {
        // Inert entries arrive here too; a kind without operations, or without a draw operation,
        // draws nothing.
        const CustomWidgetOps* ops = custom_ops(entry.kind);
        if (ops && ops->op_draw) ops->op_draw(&entry);
        break;
      }
    }
  }
}

void draw_button(Button* button, int16_t pressed) {
  // The bevel refills the face, wiping the old label before it is drawn again one pixel right and
  // down.
  draw_bevel(button->x1, button->y1, button->x2, button->y2, pressed ? BEVEL_SUNKEN : BEVEL_RAISED);
  int16_t shift = pressed ? 1 : 0;
  draw_text(button->label, static_cast<int16_t>(button->text_x + shift),
            static_cast<int16_t>(button->text_y + shift), COLOUR_INK);
}

void draw_selector(WidgetEntry* entry) {
  const Selector* selector = static_cast<const Selector*>(entry->data);
  draw_bevel(entry->x1, entry->y1, entry->x2, entry->y2, BEVEL_SUNKEN);
  static const char step_mark[2] = {STEP_MARK_GLYPH, 0};
  draw_text(step_mark, static_cast<int16_t>(entry->x2 - STEP_MARK_LEFT),
            static_cast<int16_t>(entry->y1 + STEP_MARK_DROP), COLOUR_INK);
  // A current read from a file may lie above count; it then shows no item
  // rather than reading past the item array.
  if (selector->current != 0 && selector->current <= selector->count) {
    // Items count from 1: current 1 shows items[0].
    draw_text(selector->items[selector->current - 1], static_cast<int16_t>(entry->x1 + BOX_TEXT_INDENT),
              static_cast<int16_t>(entry->y1 + TEXT_DROP), COLOUR_INK);
  }
}

void draw_edit_box(WidgetEntry* entry) {
  const EditBox* box = static_cast<const EditBox*>(entry->data);
  draw_bevel(entry->x1, entry->y1, entry->x2, entry->y2, box->raised ? BEVEL_RAISED : BEVEL_SUNKEN);
  draw_text(box->text, static_cast<int16_t>(entry->x1 + BOX_TEXT_INDENT),
            static_cast<int16_t>(entry->y1 + TEXT_DROP), COLOUR_INK);
}
