// The territory dialog: one territory's owner, peasants, castle strength and
// army, read from the save file when the dialog opens and written back to
// both of the territory's places in the file when the user presses OK.
#include <iterator>

#include "editor/editor.h"
#include "editor/record_dialog.h"
#include "editor/session.h"
#include "editor/title.h"

namespace {

constexpr int TITLE_NAME_AT = 23;    // right after "TERRITORY INFORMATION: "
constexpr int16_t OWNER_ITEM_BASE = 2;  // owner -1 ("None") is item 1

// "TERRITORY INFORMATION:" and 14 spaces; the name is written in from position 23.
char territory_title[37] = "TERRITORY INFORMATION:              ";

const char* owner_items[std::size(owner_names)];

OkCancel buttons = ok_cancel(60, 74, territory_ok);
Selector owner_selector = {.dx = 70, .dy = 5, .width = 55};

consteval int field(const char* name) { return field_index(territory_fields, name); }
enum Box { PEASANTS, CASTLE, KNIGHTS, FOOTMEN, BOWMEN, CATAPULTS, BOX_COUNT };
FieldBoxes<BOX_COUNT> boxes = {.places = {{
    {.field = field("peasants"), .dx = 70, .dy = 20, .width = 55},
    {.field = field("castle_strength"), .dx = 70, .dy = 35, .width = 55},
    {.field = field("knights"), .dx = 180, .dy = 5},
    {.field = field("footmen"), .dx = 180, .dy = 20},
    {.field = field("bowmen"), .dx = 180, .dy = 35},
    {.field = field("catapults"), .dx = 180, .dy = 50},
}}};

Label owner_label = {.dx = 5, .dy = 8, .text = "Owner:"};
Label peasants_label = {.dx = 5, .dy = 23, .text = "Peasants:"};
Label castle_label = {.dx = 5, .dy = 38, .text = "Castle strength:"};
Label knights_label = {.dx = 135, .dy = 8, .text = "Knights:"};
Label footmen_label = {.dx = 135, .dy = 23, .text = "Footmen:"};
Label bowmen_label = {.dx = 135, .dy = 38, .text = "Bowmen:"};
Label catapults_label = {.dx = 135, .dy = 53, .text = "Catapults:"};

WidgetEntry territory_widgets[] = {
    {.kind = WIDGET_BUTTON, .data = &buttons.ok},
    {.kind = WIDGET_BUTTON, .data = &buttons.cancel},
    {.kind = WIDGET_SELECTOR, .data = &owner_selector},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[PEASANTS]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[CASTLE]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[KNIGHTS]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[FOOTMEN]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[BOWMEN]},
    {.kind = WIDGET_EDITBOX, .data = &boxes.boxes[CATAPULTS]},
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
    .keyboard_focus = true,
};

ErrorCode territory_init() {
  put_title_name(territory_title, TITLE_NAME_AT, territory_names[selected_territory]);

  for (size_t i = 0; i < std::size(owner_items); ++i) owner_items[i] = owner_names[i];
  owner_selector.items = owner_items;
  owner_selector.count = std::size(owner_items);

  read_territory(selected_territory);
  // An owner the game never uses lands outside the six items and shows none;
  // the wrapped item number still gives the stored value back on OK.
  owner_selector.current = uint16_t(territory_record.owner + OWNER_ITEM_BASE);

  boxes.show(territory_fields, territory_record);
  return ERR_NONE;
}

EventCode territory_ok() {
  territory_record.owner = int16_t(uint16_t(owner_selector.current - OWNER_ITEM_BASE));
  boxes.store(territory_fields, territory_record);
  // A record another program changed since the dialog opened is not written;
  // the records layer has read it again, and the next opening shows it.
  report_record_write(write_territory(selected_territory), RecordKind::TERRITORY, selected_territory);
  return EV_CLOSE;
}
