// The knight dialog: one knight's gold, attributes, army and the territory
// where the army stands, read from the save file when the dialog opens and
// written back on OK (for knight 1 together with slot 0).
#include <iterator>

#include "editor/editor.h"
#include "editor/record_dialog.h"
#include "editor/session.h"
#include "editor/title.h"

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

Selector location_selector = {.dx = 140, .dy = 5, .width = 40};
// Kept complete and filled at every opening, but its entry is inert: the home
// castle is never shown and never edited.
Selector home_castle_selector = {.dx = 95, .dy = 80, .width = 85};

OkCancel buttons = ok_cancel(40, 99, knight_ok);

consteval int field(const char* name) { return field_index(knight_fields, name); }
enum Box { GOLD, STRENGTH, CHARISMA, HONOR, LUCK, KNIGHTS, FOOTMEN, BOWMEN, CATAPULTS, BOX_COUNT };
FieldBoxes<BOX_COUNT> boxes = {.places = {{
    {.field = field("gold"), .dx = 45, .dy = 5},
    {.field = field("strength"), .dx = 45, .dy = 20},
    {.field = field("charisma"), .dx = 45, .dy = 35},
    {.field = field("honor"), .dx = 45, .dy = 50},
    {.field = field("luck"), .dx = 45, .dy = 65},
    {.field = field("knights"), .dx = 140, .dy = 20},
    {.field = field("footmen"), .dx = 140, .dy = 35},
    {.field = field("bowmen"), .dx = 140, .dy = 50},
    {.field = field("catapults"), .dx = 140, .dy = 65},
}}};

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
    {.kind = WIDGET_BUTTON, .data = &buttons.ok},
    {.kind = WIDGET_BUTTON, .data = &buttons.cancel},
    {.kind = WIDGET_SELECTOR, .data = &location_selector},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[GOLD]},
    {.kind = WIDGET_INERT, .data = &home_castle_selector},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[STRENGTH]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[CHARISMA]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[HONOR]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[LUCK]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[KNIGHTS]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[FOOTMEN]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[BOWMEN]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[CATAPULTS]},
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
    .keyboard_focus = true,
};

ErrorCode knight_init() {
  put_title_name(knight_title, TITLE_NAME_AT, owner_names[selected_knight]);

  read_knight(selected_knight);
  boxes.show(knight_fields, knight_record);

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
  boxes.store(knight_fields, knight_record);
  knight_record.army_location =
      int16_t(uint16_t(location_selector.current - LOCATION_ITEM_BASE));
  // A record another program changed since the dialog opened is not written;
  // the records layer has read it again, and the next opening shows it.
  report_record_write(write_knight(selected_knight), RecordKind::KNIGHT, selected_knight);
  return EV_CLOSE;
}
