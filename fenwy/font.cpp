// The library's bitmap font and the text drawn with it: the glyph table
// loaded from boxgfx\small.fnt, text measuring and drawing with the inline
// colour and line codes, and the status line at the foot of the screen.
#include "fenwy/fenwy.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/modex.h"

static_assert(sizeof(FenwyState::font_table) == 1024, "the font file is the table byte for byte");

constexpr uint8_t CODE_HALF_LINE = 10;
constexpr uint8_t CODE_COLOUR = 11;
constexpr uint8_t CODE_NEW_LINE = 13;
constexpr uint8_t FIRST_GLYPH = 20;

ErrorCode load_font() {
  int16_t handle = dos_open_data("boxgfx\\small.fnt");
  if (handle < 0) return ERR_FILE;
  // A short file leaves the rest of the table as it was.
  dos_read(handle, fenwy.font_table, sizeof(fenwy.font_table));
  dos_close(handle);
  return ERR_NONE;
}

uint16_t text_width(const char* text) {
  uint16_t width = 0;
  if (!text) return 0;
  // Every byte counts with its record's width, control codes and the colour
  // byte after 11 included; bytes 128..255 have no record and count 0.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p < 128) width = static_cast<uint16_t>(width + fenwy.font_table[*p].width);
  }
  return width;
}

void draw_glyph(int16_t& pen_x, int16_t y, uint8_t code, uint8_t colour) {
  if (code >= 128) return;   // no record; draw_text never passes these
  const FontGlyph& glyph = fenwy.font_table[code];
  // Columns past the eighth have no bits: they are blank but still advance.
  int columns = glyph.width < 8 ? glyph.width : 8;
  for (int r = 0; r < 7; ++r) {
    uint8_t bits = glyph.rows[r];
    for (int k = 0; k < columns; ++k) {
      if (bits & (0x80 >> k)) {
        modex_set_point(static_cast<int16_t>(pen_x + k), static_cast<int16_t>(y + r), colour);
      }
    }
  }
  pen_x = static_cast<int16_t>(pen_x + glyph.width);
}

void draw_text(const char* text, int16_t x, int16_t y, uint8_t colour) {
  if (!text) return;
  int16_t pen_x = x, pen_y = y;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (; *p; ++p) {
    unsigned char b = *p;
    if (b >= FIRST_GLYPH && b < 128) {
      draw_glyph(pen_x, pen_y, b, colour);
    } else if (b == CODE_HALF_LINE) {
      pen_x = x;
      pen_y = static_cast<int16_t>(pen_y + 4);
    } else if (b == CODE_COLOUR) {
      // A trailing 11 takes the terminator as its colour, and the text ends.
      ++p;
      colour = *p;
      if (!*p) break;
    } else if (b == CODE_NEW_LINE) {
      pen_x = x;
      pen_y = static_cast<int16_t>(pen_y + 8);
    }
  }
}

void show_status(const char* text) {
  // The whole bar is repainted first, so nothing of a longer text stays.
  draw_bevel(0, STATUS_TOP, MODEX_SCREEN_WIDTH - 1, MODEX_SCREEN_HEIGHT - 1, BEVEL_RAISED);
  draw_text(text, TEXT_INDENT, STATUS_TOP + TEXT_DROP, COLOUR_INK);
}
