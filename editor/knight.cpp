// The knight dialog: one knight's gold, attributes, army and the territory
// where the army stands, read from the save file when the dialog opens and
// written back on OK (for knight 1 together with slot 0).
#include <iterator>

#include "editor/editor.h"
#include "editor/title.h"
#include "editor/session.h"

namespace {

constexpr int TITLE_NAME_AT = 15;      // right after "KNIGHT STATUS: "
constexpr int16_t LOCATION_ITEM_BASE = 1;  // territory 0 is item 1
constexpr int SHORT_NAME_LENGTH = 5;

// "KNIGHT STATUS:" and 16 spaces; the name is written in from position 15.
char knight_title[31] = "KNIGHT STATUS:                ";

// The location selector is only 40 pixels wide, so it shows names cut to five
// characters, with a '.' where something was cut.
char location_names[TERRITORY_COUNT][SHORT_NAME_LENGTH + 2];
const char* location_items[TERRITORY_COUNT];
const char* home_castle_items[TERRITORY_COUNT];

char gold_text[8];
char strength_text[8];
char charisma_text[8];
char honor_text[8];
char luck_text[8];
char knights_text[8];
char footmen_text[8];
char bowmen_text[8];
char catapults_text[8];

Button ok_button = {
    .dx = 40, .dy = 99, .width = 50, .label = "OK", .help = "Accept changes",
    .on_click = knight_ok,
};
Button cancel_button = {
    .dx = 95, .dy = 99, .width = 50, .label = "Cancel", .help = "Ignore changes",
    .on_click = dialog_close,
};
Selector location_selector = {.dx = 140, .dy = 5, .width = 40};
// Kept complete and filled at every opening, but its entry is inert: the home
// castle is never shown and never edited.
Selector home_castle_selector = {.dx = 95, .dy = 80, .width = 85};

constexpr EditBox number_box(int16_t dx, int16_t dy, char* text) {
  return EditBox{
      .dx = dx, .dy = dy, .width = 40, .text = text, .max_len = 5, .numeric = 1,
  };
}

EditBox gold_box = number_box(45, 5, gold_text);
EditBox strength_box = number_box(45, 20, strength_text);
EditBox charisma_box = number_box(45, 35, charisma_text);
EditBox honor_box = number_box(45, 50, honor_text);
EditBox luck_box = number_box(45, 65, luck_text);
EditBox knights_box = number_box(140, 20, knights_text);
EditBox footmen_box = number_box(140, 35, footmen_text);
EditBox bowmen_box = number_box(140, 50, bowmen_text);
EditBox catapults_box = number_box(140, 65, catapults_text);

Label gold_label = {.dx = 5, .dy = 8, .text = "Gold:"};
Label strength_label = {.dx = 5, .dy = 23, .text = "Strenght:"};
Label charisma_label = {.dx = 5, .dy = 38, .text = "Charisma:"};
Label honor_label = {.dx = 5, .dy = 53, .text = "Honor:"};
Label luck_label = {.dx = 5, .dy = 68, .text = "Luck:"};
Label location_label = {.dx = 95, .dy = 8, .text = "Army is at:"};
Label knights_label = {.dx = 95, .dy = 23, .text = "Knights:"};
Label footmen_label = {.dx = 95, .dy = 38, .text = "Footmen:"};
Label bowmen_label = {.dx = 95, .dy = 53, .text = "Bowmen:"};
Label catapults_label = {.dx = 95, .dy = 68, .text = "Catapults:"};
Label home_castle_label = {.dx = 5, .dy = 83, .text = "Home Castle position:"};

WidgetEntry knight_widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &ok_button},
    {.kind = WIDGET_BUTTON, .data = &cancel_button},
    {.kind = WIDGET_SELECTOR, .data = &location_selector},
    {.kind = WIDGET_EDITBOX, .data = &gold_box},
    {.kind = WIDGET_INERT, .data = &home_castle_selector},
    {.kind = WIDGET_EDITBOX, .data = &strength_box},
    {.kind = WIDGET_EDITBOX, .data = &charisma_box},
    {.kind = WIDGET_EDITBOX, .data = &honor_box},
    {.kind = WIDGET_EDITBOX, .data = &luck_box},
    {.kind = WIDGET_EDITBOX, .data = &knights_box},
    {.kind = WIDGET_EDITBOX, .data = &footmen_box},
    {.kind = WIDGET_EDITBOX, .data = &bowmen_box},
    {.kind = WIDGET_EDITBOX, .data = &catapults_box},
    {.kind = WIDGET_LABEL, .data = &gold_label},
    {.kind = WIDGET_LABEL, .data = &strength_label},
    {.kind = WIDGET_LABEL, .data = &charisma_label},
    {.kind = WIDGET_LABEL, .data = &honor_label},
    {.kind = WIDGET_LABEL, .data = &luck_label},
    {.kind = WIDGET_LABEL, .data = &location_label},
    {.kind = WIDGET_LABEL, .data = &knights_label},
    {.kind = WIDGET_LABEL, .data = &footmen_label},
    {.kind = WIDGET_LABEL, .data = &bowmen_label},
    {.kind = WIDGET_LABEL, .data = &catapults_label},
    {.kind = WIDGET_INERT, .data = &home_castle_label},
};

void build_location_names() {
  for (int i = 0; i < TERRITORY_COUNT; ++i) {
    char* buffer = location_names[i];
    const char* name = territory_names[i];
    int n = 0;
    for (; n < SHORT_NAME_LENGTH && name[n]; ++n) buffer[n] = name[n];
    for (int k = n; k < int(std::size(location_names[i])); ++k) buffer[k] = 0;
    if (n == SHORT_NAME_LENGTH) buffer[SHORT_NAME_LENGTH] = '.';
    location_items[i] = buffer;
  }
}

}  // namespace

Dialog knight_dialog = {
    .width = 185,
    .height = 125,
    .widgets = knight_widgets,
    .widget_count = std::size(knight_widgets),
    .flags = DLG_BORDER | DLG_RAISED,
    .title = knight_title,
    .on_key = dialog_on_key_esc,
    .on_init = knight_init,
};

ErrorCode knight_init() {
  put_title_name(knight_title, TITLE_NAME_AT, owner_names[selected_knight]);

  read_knight(session_save(), selected_knight);
  format_number(knight_record.knights, knights_text);
  format_number(knight_record.footmen, footmen_text);
  format_number(knight_record.bowmen, bowmen_text);
  format_number(knight_record.catapults, catapults_text);
  format_number(knight_record.strength, strength_text);
  format_number(knight_record.charisma, charisma_text);
  format_number(knight_record.honor, honor_text);
  format_number(knight_record.luck, luck_text);
  format_number(knight_record.gold, gold_text);

  build_location_names();
  location_selector.items = location_items;
  location_selector.count = std::size(location_items);
  // A location outside the 18 territories shows no item; the wrapped item
  // number still gives the stored value back on OK.
  location_selector.current = uint16_t(knight_record.army_location + LOCATION_ITEM_BASE);

  for (int i = 0; i < TERRITORY_COUNT; ++i) home_castle_items[i] = territory_names[i];
  home_castle_selector.items = home_castle_items;
  home_castle_selector.count = std::size(home_castle_items);
  home_castle_selector.current = uint16_t(knight_record.home_castle + 1);
  return ERR_NONE;
}

EventCode knight_ok() {
  knight_record.knights = edit_text_value(knights_text);
  knight_record.footmen = edit_text_value(footmen_text);
  knight_record.bowmen = edit_text_value(bowmen_text);
  knight_record.catapults = edit_text_value(catapults_text);
  knight_record.strength = edit_text_value(strength_text);
  knight_record.charisma = edit_text_value(charisma_text);
  knight_record.honor = edit_text_value(honor_text);
  knight_record.luck = edit_text_value(luck_text);
  knight_record.gold = edit_text_value(gold_text);
  knight_record.army_location =
      int16_t(uint16_t(location_selector.current - LOCATION_ITEM_BASE));
  int16_t code = write_knight(session_save(), selected_knight);
  if (code != RECORD_SAVED) show_status(record_write_message(code));
  return EV_CLOSE;
}
