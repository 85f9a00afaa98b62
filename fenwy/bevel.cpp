// Bevel boxes: the one 3-D device of the library's look. Frames, title bars,
// widget faces and the status line are all drawn with draw_bevel.
#include "fenwy/fenwy.h"
#include "platform/pc/modex.h"

// [style][0] lights the top and left edges, [style][1] the right and bottom.
const uint8_t bevel_colours[2][2] = {
    {COLOUR_LIGHT, COLOUR_SHADE},   // raised
    {COLOUR_SHADE, COLOUR_LIGHT},   // sunken
};

// The edges are drawn in this order so that the top-right corner takes the
// near colour and the bottom-left corner the far one.
static void draw_edges(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t near,
                       uint8_t far) {
  modex_line(x1, y1, x2, y1, near);
  modex_line(x1, y1, x1, static_cast<int16_t>(y2 - 1), near);
  modex_line(x2, static_cast<int16_t>(y1 + 1), x2, y2, far);
  modex_line(x1, y2, x2, y2, far);
}

void draw_bevel(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t style) {
  // Only the two styles exist; anything else is drawn raised rather than
  // reading past the table.
  const uint8_t* colours = bevel_colours[style == BEVEL_SUNKEN ? 1 : 0];
  draw_edges(x1, y1, x2, y2, colours[0], colours[1]);
  modex_fill_block(static_cast<int16_t>(x1 + 1), static_cast<int16_t>(y1 + 1),
                   static_cast<int16_t>(x2 - 1), static_cast<int16_t>(y2 - 1), COLOUR_FACE);
}

void draw_frame(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  draw_edges(x1, y1, x2, y2, colour, colour);
}
