// Fenwy: the dialog library. This header declares the records and the calls
// that applications use: dialogs and widgets as static tables, the modal
// loop, text, pictures, far memory, the pointer and start-up/shutdown. The
// loop's own state and steps are in fenwy_internal.h.
#pragma once
#include <cstdint>

// ---- Results -------------------------------------------------------------
using ErrorCode = int16_t;            // one of the ERR_* codes; error_messages has a line for each
constexpr ErrorCode ERR_NONE = 0;
constexpr ErrorCode ERR_MEMORY = 1;
constexpr ErrorCode ERR_FILE = 2;       // not found, or not what it should be
constexpr ErrorCode ERR_MOUSE = 3;      // no mouse driver answered
constexpr ErrorCode ERR_SCREEN = 4;     // the 256-colour screen could not be set
constexpr ErrorCode ERR_EVENT = 5;      // a handler signalled EV_ERROR
constexpr ErrorCode ERR_PARAMETER = 6;
constexpr int ERR_COUNT = 7;
using EventCode = int16_t;
constexpr EventCode EV_CLOSE = -1;
constexpr EventCode EV_QUIT = -2;
constexpr EventCode EV_ERROR = -3;

// ---- Pages, colours and sizes ----------------------------------------------
constexpr int16_t DRAW_PAGE = 2;

// The roles the library's look gives to the power-on palette's colours.
constexpr uint8_t COLOUR_INK = 0;       // text, the edit cursor, a bordered dialog's border
constexpr uint8_t COLOUR_FACE = 7;      // bodies and bevel faces; the page before any dialog
constexpr uint8_t COLOUR_SHADE = 8;     // the far edges of a raised bevel, the near of a sunken
constexpr uint8_t COLOUR_LIGHT = 15;    // the near edges of a raised bevel, the far of a sunken

constexpr int16_t TITLE_BAR_HEIGHT = 11;  // a dialog's title bar; widgets count from below it
constexpr int16_t WIDGET_HEIGHT = 11;     // buttons, selectors and edit boxes
constexpr int16_t STATUS_TOP = 228;       // the status bar fills the rows from here down
constexpr int16_t TEXT_INDENT = 5;        // title and status text from the bar's left edge
constexpr int16_t TEXT_DROP = 3;          // text's top row below its bar's or widget's top
constexpr int16_t BOX_TEXT_INDENT = 3;    // a selector's or edit box's text from its left edge

// A selector's step mark, the glyph at its right end, and the strip of
// columns under it whose clicks step it (up in the top half, down below).
constexpr uint8_t STEP_MARK_GLYPH = 22;
constexpr int16_t STEP_MARK_LEFT = 7;     // the mark's left column, back from the right edge
constexpr int16_t STEP_MARK_DROP = 2;     // its top row below the selector's top
constexpr int16_t STEP_STRIP_LEFT = 8;    // the strip's columns, back from the right edge
constexpr int16_t STEP_STRIP_RIGHT = 2;

// The edit cursor: a short line just after the text. It blinks by the passes
// of the entry loop: after each turn on, and each turn off, the loop counts
// down so many passes before the next.
constexpr int16_t CURSOR_DROP = 8;        // its row below the box's top
constexpr int16_t CURSOR_LENGTH = 4;      // columns
constexpr int16_t CURSOR_ON_PASSES = 30;
constexpr int16_t CURSOR_OFF_PASSES = 10;

// ---- Font, text and status line -----------------------------------------
struct FontGlyph {
  uint8_t width;       // columns drawn and pen advance
  uint8_t rows[7];     // top to bottom; bit 7 is the leftmost column
};

ErrorCode load_font();
uint16_t text_width(const char* text);
void draw_glyph(int16_t& pen_x, int16_t y, uint8_t code, uint8_t colour);
void draw_text(const char* text, int16_t x, int16_t y, uint8_t colour);
void show_status(const char* text);

// ---- Bevels -------------------------------------------------------------
enum BevelStyle : int16_t {
  BEVEL_RAISED = 0,
  BEVEL_SUNKEN = 1,
};
extern const uint8_t bevel_colours[2][2];   // [style][0 near, 1 far]
// A style other than the two is drawn raised.
void draw_bevel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style);
void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

// ---- Far memory and pictures ----------------------------------------------
using FarBlock = uint8_t*;
FarBlock far_alloc(uint32_t n);       // n / 16 + 1 units; null when exhausted
int16_t far_free(void* block);

struct Image {
  FarBlock pixels;                    // width * height, top row first; null when none
  uint8_t palette[768];               // 6-bit DAC values
  uint16_t width;
  uint16_t height;
};

// One of the program's own pictures (found in the installed data folder too).
ErrorCode load_pcx(const char* path, Image* image);   // ERR_NONE, or ERR_FILE on any failure
int16_t decode_pcx(int16_t file, Image* image, uint32_t length);   // 0, or 1
// Decodes codes from [source, source_end) into destination until at least
// count bytes have been produced (a run that passes count is written whole, so
// destination must hold count + 62 bytes), or the codes run out. Returns the
// position of the first code not used.
const uint8_t* decode_rle_line(const uint8_t* source, const uint8_t* source_end,
                               uint8_t* destination, uint16_t count);

// ---- Dialogs and widgets ---------------------------------------------------
constexpr uint16_t DLG_BORDER = 1;
constexpr uint16_t DLG_RAISED = 2;

enum WidgetKind : uint8_t {
  WIDGET_INERT = 0,
  WIDGET_BUTTON = 1,
  WIDGET_LABEL = 2,
  WIDGET_PICTURE = 3,
  WIDGET_SELECTOR = 4,
  WIDGET_EDITBOX = 5,
  WIDGET_CUSTOM = 128,                // 128 + n: custom kind n
};

// Every record below starts zeroed but for its defaults, so a table names only
// what it needs; the fields marked "layout" are set each time a dialog runs.
struct WidgetEntry {
  uint8_t kind = WIDGET_INERT;
  void* data = nullptr;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // hit-test rectangle; layout
};

struct Dialog {
  uint16_t width = 0;
  uint16_t height = 0;                // the title bar included
  WidgetEntry* widgets = nullptr;
  uint16_t widget_count = 0;
  uint16_t flags = 0;
  const char* title = nullptr;
  EventCode (*on_key)(uint16_t key) = nullptr;
  ErrorCode (*on_init)() = nullptr;
  EventCode (*on_move)(int16_t x, int16_t y, int16_t buttons) = nullptr;
  void (*on_close)() = nullptr;
  // Set: the library moves a keyboard focus among the widgets (see
  // "Keyboard focus" below). A dialog that takes its keys itself leaves it
  // unset.
  bool keyboard_focus = false;
  // A dialog whose keyboard stops are not its widgets (the main screen's
  // territories) moves them in its own on_key and draws their mark here, on
  // the composed page, once show_keyboard_mark was called.
  void (*draw_keyboard_mark)() = nullptr;
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // layout
};

struct Button {
  int16_t dx = 0, dy = 0;             // from dialog x1, and from below the title bar
  int16_t width = 0;                  // height is always WIDGET_HEIGHT
  const char* label = nullptr;
  const char* help = nullptr;
  EventCode (*on_click)() = nullptr;
  // The button Enter presses when the keyboard focus is on no button (a
  // dialog's OK); at most one a dialog.
  bool is_default = false;
  int16_t text_x = 0, text_y = 0;     // layout
  int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;   // layout
};

struct Label {
  int16_t dx = 0, dy = 0;
  const char* text = nullptr;
  int16_t color = COLOUR_INK;
};

struct Picture {
  int16_t dx = 0, dy = 0;
  const char* file = nullptr;
  int16_t transparent = 0;
  int16_t use_palette = 0;
  EventCode (*on_click)(int16_t x, int16_t y) = nullptr;
  EventCode (*on_move)(int16_t x, int16_t y, int16_t buttons) = nullptr;
  Image image = {};                   // loaded at layout, released at close
};

struct Selector {
  int16_t dx = 0, dy = 0;
  int16_t width = 0;
  const char* const* items = nullptr; // count pointers to text
  uint16_t count = 0;
  uint16_t current = 0;               // 1-based; 0 = none
};

struct EditBox {
  int16_t dx = 0, dy = 0;
  int16_t width = 0;
  char* text = nullptr;               // edited in place
  uint16_t max_len = 0;               // 0 in a table stands for 1024
  int16_t numeric = 0;
  void (*on_key)(uint16_t* key) = nullptr;
  int16_t raised = 0;
};

// How a pressed widget is to look: held while the button is down over it.
enum PressLook : int16_t {
  LOOK_NORMAL = 1,
  LOOK_HELD = 2,
};

struct CustomWidgetOps {
  void (*op_init)(WidgetEntry* entry, Dialog* dialog) = nullptr;
  void (*op_draw)(WidgetEntry* entry) = nullptr;
  void (*op_release)(WidgetEntry* entry) = nullptr;
  void (*op_pressed)(WidgetEntry* entry, int16_t x, int16_t y, int16_t look) = nullptr;  // a PressLook
  void (*op_click)(WidgetEntry* entry, int16_t x, int16_t y) = nullptr;
  void (*op_move)(WidgetEntry* entry, int16_t x, int16_t y, int16_t buttons) = nullptr;
};

int16_t register_widget_kind(uint8_t kind, const CustomWidgetOps* ops);
int16_t signal_event(EventCode code);
int16_t point_in_rect(uint16_t x, uint16_t y, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
ErrorCode layout_dialog(Dialog* dialog);

// Drawing.
int16_t draw_dialog(Dialog* dialog);

// The modal loop.
ErrorCode run_dialog(Dialog* dialog);
void close_dialog(Dialog* dialog);

// The edit box's numbers.
// The numeric edit text conversion: blanks, sign, digits, modulo 65536.
int16_t edit_text_value(const char* text);
// Signed decimal into text (at least 7 bytes).
void format_number(int16_t value, char* text);

// ---- Keyboard focus ----------------------------------------------------------
// Beside the mouse, a dialog whose table sets keyboard_focus is worked with
// keys its handlers ignore. Its on_key sees every key first, as ever; a key
// it answers with 0 may then move or use the focus. The stops are the selectors and edit
// boxes in table order, then the buttons in table order; the focus starts on
// the first stop, unmarked. Tab and Shift+Tab move it (and mark it from then
// on, a frame in FOCUS_COLOUR just outside the widget), the arrows step a
// focused selector (Left and Up back, Right and Down on), Enter presses the
// focused button or else the dialog's default one, and, once marked, a key
// typed on a focused edit box opens its entry with that key, as a click and
// the key would; Tab ends such an entry as Enter does and moves on. A click
// on a stop moves the focus there too.
constexpr uint8_t FOCUS_COLOUR = COLOUR_INK;
constexpr int16_t FOCUS_GAP = 1;          // the frame's distance outside the widget

// For a dialog with draw_keyboard_mark: its mark is drawn from now on.
void show_keyboard_mark();

// ---- Pointer ---------------------------------------------------------------
void redraw_pointer();

// ---- Start-up and shutdown -------------------------------------------------
using QuitCallback = int (*)();
ErrorCode fenwy_init(QuitCallback callback);
ErrorCode fenwy_shutdown();

// ---- The library's state ---------------------------------------------------
// The pending mouse state: one slot that the driver's handler overwrites at
// any moment and the loops copy and clear.
struct MouseState {
  volatile uint16_t x = 0;         // 0..639
  volatile uint16_t y = 0;         // 0..239
  volatile int16_t buttons = 0;    // MOUSE_BUTTON_* bits
  volatile int16_t events = 0;     // MOUSE_* event bits; 0 none pending
};

// Everything the library keeps between calls, in one object, so that the
// library at power-on is one assignment away (fenwy = FenwyState{}).
// Applications read back_page alone; the rest is the library's own.
struct FenwyState {
  // Loaded by fenwy_init and kept for the run: the font, the pointer picture
  // with the copies of its pixels and size that redraw_pointer draws from,
  // and the function a quit calls.
  FontGlyph font_table[128] = {};
  Image pointer_image = {};
  FarBlock pointer_pixels = nullptr;
  int16_t pointer_width = 0, pointer_height = 0;
  QuitCallback quit_callback = nullptr;
  // The modal loop: the widget that took the last left press (an index into
  // the running dialog's widgets, -1 none), the flags signal_event sets, the
  // first dialog ever run, and the registered custom kinds.
  int16_t pressed_widget = -1;
  int16_t close_flag = 0, quit_flag = 0, error_flag = 0;
  Dialog* root_dialog = nullptr;
  const CustomWidgetOps* widget_kinds[128] = {};
  // The mouse: the pending state, the snapshot one pass works on (screen
  // coordinates), and the display page (0 or 1) the next redraw composes.
  MouseState mouse_state = {};
  int16_t cur_x = 0, cur_y = 0, cur_buttons = 0, cur_events = 0;
  int16_t back_page = 0;
  // The keyboard focus of the running dialog: the dialog, its focused widget
  // (-1 none), whether the mark is drawn, and a key that an edit box's entry
  // ended on and hands back to the dialog loop (0 none). Each dialog run
  // keeps its own; the enclosing dialog gets its back when a nested one ends.
  struct Focus {
    Dialog* dialog = nullptr;
    int16_t widget = -1;
    bool shown = false;
    uint16_t handed_key = 0;
  } focus = {};
};
extern FenwyState fenwy;
