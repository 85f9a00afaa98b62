// The territory dialog: one territory's owner, peasants, castle strength and
// army, read from the save file when the dialog opens and written back to
// both of the territory's places in the file when the user presses OK.
#include <iterator>

#include "editor/editor.h"
#include "editor/title.h"
#include "editor/session.h"

namespace {

constexpr int TITLE_NAME_AT = 23;    // right after "TERRITORY INFORMATION: "
constexpr int16_t OWNER_ITEM_BASE = 2;  // owner -1 ("None") is item 1

// "TERRITORY INFORMATION:" and 14 spaces; the name is written in from position 23.
char territory_title[37] = "TERRITORY INFORMATION:              ";

const char* owner_items[std::size(owner_names)];

char peasants_text[8];
char castle_text[8];
char knights_text[8];
char footmen_text[8];
char bowmen_text[8];
char catapults_text[8];

Button ok_button = {
    .dx = 60, .dy = 74, .width = 50, .label = "OK", .help = "Accept changes",
    .on_click = territory_ok,
};
Button cancel_button = {
    .dx = 115, .dy = 74, .width = 50, .label = "Cancel", .help = "Ignore changes",
    .on_click = dialog_close,
};
Selector owner_selector = {.dx = 70, .dy = 5, .width = 55};

constexpr EditBox number_box(int16_t dx, int16_t dy, int16_t width, char* text) {
  return EditBox{
      .dx = dx, .dy = dy, .width = width, .text = text, .max_len = 5, .numeric = 1,
  };
}

EditBox peasants_box = number_box(70, 20, 55, peasants_text);
EditBox castle_box = number_box(70, 35, 55, castle_text);
EditBox knights_box = number_box(180, 5, 40, knights_text);
EditBox footmen_box = number_box(180, 20, 40, footmen_text);
EditBox bowmen_box = number_box(180, 35, 40, bowmen_text);
EditBox catapults_box = number_box(180, 50, 40, catapults_text);

Label owner_label = {.dx = 5, .dy = 8, .text = "Owner:"};
Label peasants_label = {.dx = 5, .dy = 23, .text = "Peasants:"};
Label castle_label = {.dx = 5, .dy = 38, .text = "Castle strength:"};
Label knights_label = {.dx = 135, .dy = 8, .text = "Knights:"};
Label footmen_label = {.dx = 135, .dy = 23, .text = "Footmen:"};
Label bowmen_label = {.dx = 135, .dy = 38, .text = "Bowmen:"};
Label catapults_label = {.dx = 135, .dy = 53, .text = "Catapults:"};

WidgetEntry territory_widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &ok_button},
    {.kind = WIDGET_BUTTON, .data = &cancel_button},
    {.kind = WIDGET_SELECTOR, .data = &owner_selector},
    {.kind = WIDGET_EDITBOX, .data = &peasants_box},
    {.kind = WIDGET_EDITBOX, .data = &castle_box},
    {.kind = WIDGET_EDITBOX, .data = &knights_box},
    {.kind = WIDGET_EDITBOX, .data = &footmen_box},
    {.kind = WIDGET_EDITBOX, .data = &bowmen_box},
    {.kind = WIDGET_EDITBOX, .data = &catapults_box},
    {.kind = WIDGET_LABEL, .data = &owner_label},
    {.kind = WIDGET_LABEL, .data = &peasants_label},
    {.kind = WIDGET_LABEL, .data = &castle_label},
    {.kind = WIDGET_LABEL, .data = &knights_label},
    {.kind = WIDGET_LABEL, .data = &footmen_label},
    {.kind = WIDGET_LABEL, .data = &bowmen_label},
    {.kind = WIDGET_LABEL, .data = &catapults_label},
};

}  // namespace

Dialog territory_dialog = {
    .width = 225,
    .height = 100,
    .widgets = territory_widgets,
    .widget_count = std::size(territory_widgets),
    .flags = DLG_BORDER | DLG_RAISED,
    .title = territory_title,
    .on_key = dialog_on_key_esc,
    .on_init = territory_init,
};

ErrorCode territory_init() {
  put_title_name(territory_title, TITLE_NAME_AT, territory_names[selected_territory]);

  for (size_t i = 0; i < std::size(owner_items); ++i) owner_items[i] = owner_names[i];
  owner_selector.items = owner_items;
  owner_selector.count = std::size(owner_items);

  read_territory(session_save(), selected_territory);
  // An owner the game never uses lands outside the six items and shows none;
  // the wrapped item number still gives the stored value back on OK.
  owner_selector.current = uint16_t(territory_record.owner + OWNER_ITEM_BASE);

  format_number(territory_record.peasants, peasants_text);
  format_number(territory_record.castle_strength, castle_text);
  format_number(territory_record.knights, knights_text);
  format_number(territory_record.footmen, footmen_text);
  format_number(territory_record.bowmen, bowmen_text);
  format_number(territory_record.catapults, catapults_text);
  return ERR_NONE;
}

EventCode territory_ok() {
  territory_record.owner = int16_t(uint16_t(owner_selector.current - OWNER_ITEM_BASE));
  territory_record.peasants = edit_text_value(peasants_text);
  territory_record.castle_strength = edit_text_value(castle_text);
  territory_record.knights = edit_text_value(knights_text);
  territory_record.footmen = edit_text_value(footmen_text);
  territory_record.bowmen = edit_text_value(bowmen_text);
  territory_record.catapults = edit_text_value(catapults_text);
  int16_t code = write_territory(session_save(), selected_territory);
  if (code != RECORD_SAVED) show_status(record_write_message(code));
  return EV_CLOSE;
}
