// The editor's root dialog: the map of Britain, the five knights' portraits
// and the four buttons, the two selection globals, and the hover and click
// handlers that name territories and knights and open their dialogs.
#include <iterator>

#include "editor/browser.h"
#include "editor/editor.h"
#include "platform/pc/bios.h"
#include "platform/pc/modex.h"
#include "editor/session.h"

int16_t selected_territory;
int16_t selected_knight;

namespace {

constexpr uint8_t FIRST_TERRITORY_COLOUR = 200;
// The portraits take the first slots of main_widgets, knight 1's first.
constexpr int16_t KNIGHT_COUNT = 5;

constexpr Picture portrait(int16_t dx, int16_t dy, const char* file) {
  return Picture{
      .dx = dx, .dy = dy, .file = file, .transparent = 1,
      .on_click = knight_on_click, .on_move = knight_on_move,
  };
}

constexpr Button main_button(int16_t dy, const char* label, const char* help, EventCode (*on_click)()) {
  return Button{
      .dx = 260, .dy = dy, .width = 50, .label = label, .help = help, .on_click = on_click,
  };
}

Picture knight0_picture = portrait(185, 83, "plimgfx\\knight0.pcx");
Picture knight1_picture = portrait(235, 83, "plimgfx\\knight1.pcx");
Picture knight2_picture = portrait(160, 143, "plimgfx\\knight2.pcx");
Picture knight3_picture = portrait(210, 143, "plimgfx\\knight3.pcx");
Picture knight4_picture = portrait(260, 143, "plimgfx\\knight4.pcx");

Button exit_button = main_button(10, "Exit", "Quit this program", on_exit);
Button about_button = main_button(25, "About", "Shows information about this program", on_about);
Button sounds_button = main_button(40, "Get sounds", "Extracts sounds from PLIM", on_get_sounds);
Button pictures_button = main_button(55, "Pictures", "View/save pictures from PLIM", on_pictures);

Picture map_picture = {
    .dx = 10, .dy = 20, .file = "plimgfx\\map_x180.pcx", .transparent = 1, .use_palette = 1,
    .on_click = map_on_click, .on_move = map_on_move,
};

// knight_at takes slots 0 to 4 for the portraits, and the first slot that
// holds a point gets its events, so the order here is part of the behaviour.
WidgetEntry main_widgets[] = {
    {.kind = WIDGET_PICTURE, .data = &knight0_picture},
    {.kind = WIDGET_PICTURE, .data = &knight1_picture},
    {.kind = WIDGET_PICTURE, .data = &knight2_picture},
    {.kind = WIDGET_PICTURE, .data = &knight3_picture},
    {.kind = WIDGET_PICTURE, .data = &knight4_picture},
    {.kind = WIDGET_BUTTON, .data = &exit_button},
    {.kind = WIDGET_BUTTON, .data = &about_button},
    {.kind = WIDGET_BUTTON, .data = &sounds_button},
    {.kind = WIDGET_BUTTON, .data = &pictures_button},
    {.kind = WIDGET_PICTURE, .data = &map_picture},
};

// A nested dialog that fails ends the whole program with "Event returned error".
EventCode run_nested(Dialog* dialog) { return run_dialog(dialog) != 0 ? EV_ERROR : 0; }

}  // namespace

Dialog main_dialog = {
    // The whole screen above the status bar.
    .width = MODEX_SCREEN_WIDTH,
    .height = STATUS_TOP,
    .widgets = main_widgets,
    .widget_count = std::size(main_widgets),
    .title = "PLIM SAVE GAME EDITOR",
    .on_key = main_on_key,
    .on_move = main_on_move,
};

int16_t territory_at(int16_t x, int16_t y) {
  // Handlers run with DRAW_PAGE active, which holds the composed dialog and
  // never the pointer, so the colour is the map's (or the body's).
  uint8_t colour = modex_read_point(x, y);
  if (colour >= FIRST_TERRITORY_COLOUR && colour < FIRST_TERRITORY_COLOUR + std::size(territory_names))
    return int16_t(colour - FIRST_TERRITORY_COLOUR);
  return -1;
}

int16_t knight_at(int16_t x, int16_t y) {
  for (int16_t i = 0; i < KNIGHT_COUNT; ++i) {
    const WidgetEntry& e = main_widgets[i];
    if (point_in_rect(uint16_t(x), uint16_t(y), uint16_t(e.x1), uint16_t(e.y1), uint16_t(e.x2),
                      uint16_t(e.y2)))
      return i;
  }
  return -1;
}

EventCode main_on_key(uint16_t key) {
  EventCode result = 0;
  if (history_key(key, &result)) return result;
  if (browser_key(key, &result)) return result;
  return key == KEY_ESC ? EV_QUIT : 0;
}

EventCode main_on_move(int16_t, int16_t, int16_t) {
  show_status("");
  return 0;
}

EventCode on_exit() { return EV_QUIT; }
EventCode on_about() { return run_nested(&about_dialog); }
EventCode on_get_sounds() { return run_nested(&sounds_dialog); }
EventCode on_pictures() { return run_nested(&pictures_dialog); }

EventCode map_on_move(int16_t x, int16_t y, int16_t) {
  int16_t t = territory_at(x, y);
  selected_territory = t;
  show_status(t >= 0 ? territory_names[t] : "");
  return 0;
}

EventCode map_on_click(int16_t x, int16_t y) {
  int16_t t = territory_at(x, y);
  selected_territory = t;
  if (t < 0) return 0;
  return run_nested(&territory_dialog);
}

EventCode knight_on_move(int16_t x, int16_t y, int16_t) {
  show_status(owner_names[knight_at(x, y) + 1]);
  return 0;
}

EventCode knight_on_click(int16_t x, int16_t y) {
  selected_knight = int16_t(knight_at(x, y) + 1);
  // The library only calls this for points inside a portrait; a point that
  // none holds would have no knight to show.
  if (selected_knight == 0) return 0;
  return run_nested(&knight_dialog);
}
