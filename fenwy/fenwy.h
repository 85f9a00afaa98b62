// Fenwy: the dialog library. This header declares the records and the calls
// that applications use: dialogs and widgets as static tables, the modal
// loop, text, pictures, far memory, the pointer and start-up/shutdown. The
// loop's own state and steps are in fenwy_internal.h.
#pragma once
#include <cstdint>

// ---- Results -------------------------------------------------------------
using ErrorCode = int16_t;            // 0 success, 1..6 failures (see error_messages)
using EventCode = int16_t;
constexpr EventCode EV_CLOSE = -1;
constexpr EventCode EV_QUIT = -2;
constexpr EventCode EV_ERROR = -3;

// ---- Pages and colours ---------------------------------------------------
constexpr int16_t DRAW_PAGE = 2;

// ---- Font, text and status line -----------------------------------------
struct FontGlyph {
  uint8_t width;       // columns drawn and pen advance
  uint8_t rows[7];     // top to bottom; bit 7 is the leftmost column
};
extern FontGlyph font_table[128];

ErrorCode load_font();
uint16_t text_width(const char* text);
void draw_glyph(int16_t& pen_x, int16_t y, uint8_t code, uint8_t colour);
void draw_text(const char* text, int16_t x, int16_t y, uint8_t colour);
void show_status(const char* text);

// ---- Bevels -------------------------------------------------------------
constexpr int16_t BEVEL_RAISED = 0;
constexpr int16_t BEVEL_SUNKEN = 1;
extern const uint8_t bevel_colours[2][2];   // [style][0 near, 1 far]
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

ErrorCode load_pcx(const char* path, Image* image);            // 0, or 2 on any failure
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

struct WidgetEntry {
  uint8_t kind;
  void* data;
  int16_t x1, y1, x2, y2;             // hit-test rectangle
};

struct Dialog {
  uint16_t width;
  uint16_t height;                    // the 11-row title bar included
  WidgetEntry* widgets;
  uint16_t widget_count;
  uint16_t flags;
  const char* title;
  EventCode (*on_key)(uint16_t key);
  ErrorCode (*on_init)();
  EventCode (*on_move)(int16_t x, int16_t y, int16_t buttons);
  void (*on_close)();
  int16_t x1, y1, x2, y2;             // set by layout
};

struct Button {
  int16_t dx, dy;                     // from dialog x1, and y1 + 11
  int16_t width;                      // height is always 11
  const char* label;
  const char* help;
  EventCode (*on_click)();
  int16_t text_x, text_y;             // layout
  int16_t x1, y1, x2, y2;             // layout
};

struct Label {
  int16_t dx, dy;
  const char* text;
  int16_t color;
};

struct Picture {
  int16_t dx, dy;
  const char* file;
  int16_t transparent;
  int16_t use_palette;
  EventCode (*on_click)(int16_t x, int16_t y);
  EventCode (*on_move)(int16_t x, int16_t y, int16_t buttons);
  Image image;                        // loaded at layout, released at close
};

struct Selector {
  int16_t dx, dy;
  int16_t width;
  const char* const* items;           // count pointers to text
  uint16_t count;
  uint16_t current;                   // 1-based; 0 = none
};

struct EditBox {
  int16_t dx, dy;
  int16_t width;
  char* text;                         // edited in place
  uint16_t max_len;                   // 0 in a table stands for 1024
  int16_t numeric;
  void (*on_key)(uint16_t* key);
  int16_t raised;
};

struct CustomWidgetOps {
  void (*op_init)(WidgetEntry* entry, Dialog* dialog);
  void (*op_draw)(WidgetEntry* entry);
  void (*op_release)(WidgetEntry* entry);
  void (*op_pressed)(WidgetEntry* entry, int16_t x, int16_t y, int16_t look);  // 1 normal, 2 held
  void (*op_click)(WidgetEntry* entry, int16_t x, int16_t y);
  void (*op_move)(WidgetEntry* entry, int16_t x, int16_t y, int16_t buttons);
};

extern const CustomWidgetOps* widget_kinds[128];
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

// ---- Pointer ---------------------------------------------------------------
extern int16_t back_page;

void redraw_pointer();

// ---- Start-up and shutdown -------------------------------------------------
using QuitCallback = int (*)();
ErrorCode fenwy_init(QuitCallback callback);
ErrorCode fenwy_shutdown();
