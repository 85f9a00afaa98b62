// The editor's root dialog: the map of Britain, the five knights' portraits
// and the four buttons, the two selection globals, and the hover and click
// handlers that name territories and knights and open their dialogs; and the
// same by keyboard: a highlight that Tab and the arrows move over the
// territories, the knights and the buttons, and Enter, which opens or presses
// what it is on.
#include <cstdlib>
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

constexpr int16_t MAP_WIDGET = 9;
constexpr int16_t FIRST_BUTTON_WIDGET = 5;

// A nested dialog that fails ends the whole program with "Event returned error".
EventCode run_nested(Dialog* dialog) { return run_dialog(dialog) != 0 ? EV_ERROR : 0; }

// ---- The keyboard's stops: the territories, then the knights, then the buttons.
constexpr int16_t TERRITORY_STOPS = int16_t(std::size(territory_names));
constexpr int16_t FIRST_KNIGHT_STOP = TERRITORY_STOPS;
constexpr int16_t FIRST_BUTTON_STOP = FIRST_KNIGHT_STOP + KNIGHT_COUNT;
constexpr int16_t STOP_COUNT = FIRST_BUTTON_STOP + int16_t(std::size(main_widgets)) - FIRST_BUTTON_WIDGET - 1;
constexpr uint8_t TERRITORY_MARK_COLOUR = COLOUR_LIGHT;
constexpr uint8_t PORTRAIT_MARK_COLOUR = COLOUR_INK;

int16_t current_stop = -1;   // none until a key moves the highlight

const Image& map_image() { return map_picture.image; }

uint8_t map_pixel(int x, int y) {
  const Image& map = map_image();
  if (x < 0 || y < 0 || x >= map.width || y >= map.height) return 0;
  return map.pixels[size_t(y) * map.width + size_t(x)];
}

// A stop's middle on the screen: a territory's the mean of its pixels, a
// widget's its rectangle's centre.
struct Point {
  int x = 0, y = 0;
};
Point stop_centre(int16_t stop) {
  if (stop < TERRITORY_STOPS) {
    const Image& map = map_image();
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < map.height; ++y)
      for (int x = 0; x < map.width; ++x)
        if (map_pixel(x, y) == FIRST_TERRITORY_COLOUR + stop) sx += x, sy += y, ++n;
    const WidgetEntry& e = main_widgets[MAP_WIDGET];
    return n ? Point{int(e.x1 + sx / n), int(e.y1 + sy / n)} : Point{e.x1, e.y1};
  }
  int16_t widget = stop < FIRST_BUTTON_STOP ? int16_t(stop - FIRST_KNIGHT_STOP)
                                            : int16_t(stop - FIRST_BUTTON_STOP + FIRST_BUTTON_WIDGET);
  const WidgetEntry& e = main_widgets[widget];
  return {(e.x1 + e.x2) / 2, (e.y1 + e.y2) / 2};
}

// The nearest stop in an arrow's direction, sideways distance counting
// double; the stop itself when there is none that way.
int16_t stop_towards(int16_t from, int dx, int dy) {
  Point here = stop_centre(from);
  int16_t best = from;
  long best_score = 0;
  for (int16_t s = 0; s < STOP_COUNT; ++s) {
    if (s == from) continue;
    Point p = stop_centre(s);
    long along = long(p.x - here.x) * dx + long(p.y - here.y) * dy;
    long across = dx ? std::labs(p.y - here.y) : std::labs(p.x - here.x);
    if (along <= 0) continue;
    long score = along + 2 * across;
    if (best == from || score < best_score) best = s, best_score = score;
  }
  return best;
}

const Button* stop_button(int16_t stop) {
  return static_cast<const Button*>(main_widgets[stop - FIRST_BUTTON_STOP + FIRST_BUTTON_WIDGET].data);
}

// The status line names what the highlight is on, as the hover does (and a
// button's help, as holding it does).
void name_stop(int16_t stop) {
  modex_set_active_page(DRAW_PAGE);
  if (stop < TERRITORY_STOPS) show_status(territory_names[stop]);
  else if (stop < FIRST_BUTTON_STOP) show_status(owner_names[stop - FIRST_KNIGHT_STOP + 1]);
  else show_status(stop_button(stop)->help);
}

EventCode open_stop(int16_t stop) {
  if (stop < TERRITORY_STOPS) {
    selected_territory = stop;
    return run_nested(&territory_dialog);
  }
  if (stop < FIRST_BUTTON_STOP) {
    selected_knight = int16_t(stop - FIRST_KNIGHT_STOP + 1);
    return run_nested(&knight_dialog);
  }
  const Button* button = stop_button(stop);
  return button->on_click ? button->on_click() : 0;
}

// The territory's outline (its pixels next to another colour), or a frame
// round the portrait or button, on the page being composed for the screen.
void draw_main_mark() {
  if (current_stop < 0) return;
  if (current_stop < TERRITORY_STOPS) {
    const Image& map = map_image();
    const WidgetEntry& e = main_widgets[MAP_WIDGET];
    const uint8_t colour = uint8_t(FIRST_TERRITORY_COLOUR + current_stop);
    for (int y = 0; y < map.height; ++y)
      for (int x = 0; x < map.width; ++x)
        if (map_pixel(x, y) == colour && (map_pixel(x - 1, y) != colour || map_pixel(x + 1, y) != colour ||
                                          map_pixel(x, y - 1) != colour || map_pixel(x, y + 1) != colour))
          modex_set_point(int16_t(e.x1 + x), int16_t(e.y1 + y), TERRITORY_MARK_COLOUR);
    return;
  }
  int16_t widget = current_stop < FIRST_BUTTON_STOP ? int16_t(current_stop - FIRST_KNIGHT_STOP)
                                                    : int16_t(current_stop - FIRST_BUTTON_STOP + FIRST_BUTTON_WIDGET);
  const WidgetEntry& e = main_widgets[widget];
  draw_frame(int16_t(e.x1 - FOCUS_GAP), int16_t(e.y1 - FOCUS_GAP), int16_t(e.x2 + FOCUS_GAP),
             int16_t(e.y2 + FOCUS_GAP), PORTRAIT_MARK_COLOUR);
}

// True, with the handler's result, for the keys that move or use the highlight.
bool stop_key(uint16_t key, EventCode* result) {
  int16_t next = current_stop;
  const bool back = key == KEY_SHIFT_TAB || (key == KEY_TAB && (bios_shift_flags() & SHIFT_EITHER));
  if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
    next = current_stop < 0 ? (back ? STOP_COUNT - 1 : 0)
                            : int16_t((current_stop + (back ? STOP_COUNT - 1 : 1)) % STOP_COUNT);
  } else if (key == KEY_LEFT || key == KEY_RIGHT || key == KEY_UP || key == KEY_DOWN) {
    int dx = key == KEY_LEFT ? -1 : key == KEY_RIGHT ? 1 : 0;
    int dy = key == KEY_UP ? -1 : key == KEY_DOWN ? 1 : 0;
    next = current_stop < 0 ? 0 : stop_towards(current_stop, dx, dy);
  } else if (key == KEY_ENTER) {
    *result = current_stop < 0 ? 0 : open_stop(current_stop);
    return true;
  } else {
    return false;
  }
  current_stop = next;
  show_keyboard_mark();
  name_stop(current_stop);
  *result = 0;
  return true;
}

ErrorCode main_init() {
  current_stop = -1;
  return ERR_NONE;
}

}  // namespace

Dialog main_dialog = {
    // The whole screen above the status bar.
    .width = MODEX_SCREEN_WIDTH,
    .height = STATUS_TOP,
    .widgets = main_widgets,
    .widget_count = std::size(main_widgets),
    .title = "PLIM SAVE GAME EDITOR",
    .on_key = main_on_key,
    .on_init = main_init,
    .on_move = main_on_move,
    .draw_keyboard_mark = draw_main_mark,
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
  if (stop_key(key, &result)) return result;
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
