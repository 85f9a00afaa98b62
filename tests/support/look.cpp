// The rule checks of tests/support/look.h: each names the first pixel that
// breaks its rule, with the colour found and the colour the rule gives.
#include "tests/support/look.h"

#include "platform/pc/modex.h"
#include "tests/support/testsupport.h"

namespace plimtest {

namespace {

// Read from disk on the first call and kept for the rest of the run, so measuring and checking
// text share one copy.
const std::string& font() {
  static const std::string file = read_file(source_path("boxgfx/small.fnt"));
  return file;
}

// The pixels that a text sets, relative to its pen's start; draw_text skips
// characters outside 20..127.
std::vector<std::pair<int, int>> text_pixels(const std::string& text, int* width) {
  const std::string& f = font();
  std::vector<std::pair<int, int>> pixels;
  int pen = 0;
  for (unsigned char c : text) {
    // Glyph c fills bytes 8c to 8c + 7, so 'A' (65) needs a file of at least 528 bytes. A skipped
    // character leaves the pen where it is.
    if (c < 20 || c > 127 || f.size() < 8u * (c + 1)) continue;
    // Without the cast, a width byte of 128 or more would turn negative where char is signed.
    int w = static_cast<uint8_t>(f[8 * c]);
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < w && k < 8; ++k)
        if (static_cast<uint8_t>(f[8 * c + 1 + r]) & (0x80 >> k)) pixels.push_back({pen + k, r});
    // The pen moves by the stored width alone, so any gap between letters has to be part of that
    // width.
    pen += w;
  }
  if (width) *width = pen;
  return pixels;
}

// Screen::at checks no bounds, so the checks call this before they read a pixel.
bool inside(const Screen& s, int x, int y) { return x >= 0 && y >= 0 && x < s.width && y < s.height; }

::testing::AssertionResult wrong(const char* what, int x, int y, Rgb found, Rgb want) {
  return ::testing::AssertionFailure() << what << " at (" << x << ", " << y << ") is " << found
                                       << ", the rule gives " << want;
}

}  // namespace

// The int casts matter: a uint8_t would be streamed as a character, not as a number.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

Rgb Screen::at(int x, int y) const {
  // Rows lie one after another, three bytes a pixel: on a screen 320 wide, (5, 231) starts at byte
  // 3 * (231 * 320 + 5) = 221775.
  const uint8_t* p = &rgb[3 * (size_t(y) * size_t(width) + size_t(x))];
  return {p[0], p[1], p[2]};
}

Screen screen_of(const headless::Frame& frame) {
  Screen s;
  s.width = MODEX_SCREEN_WIDTH;
  s.height = MODEX_SCREEN_HEIGHT;
  // Each pixel indexes three 6-bit levels in the frame's own DAC; level8 widens them, so 42
  // becomes 168 + 2 = 170. The size above comes from constants, so at() relies on the frame
  // holding that many pixels.
  for (uint8_t index : frame.pixels)
    for (int i = 0; i < 3; ++i) s.rgb.push_back(level8(frame.dac[3 * index + i]));
  return s;
}

Screen read_screen(const std::filesystem::path& png) {
  Screen s;
  // An unreadable or wrongly sized file gives an empty Screen, which the checks then report as "no
  // screen".
  if (!read_png_rgb(png.string(), &s.rgb, &s.width, &s.height) ||
      s.width != MODEX_SCREEN_WIDTH || s.height != MODEX_SCREEN_HEIGHT)
    return {};
  return s;
}

::testing::AssertionResult shows_area(const Screen& screen, int x1, int y1, int x2, int y2, Rgb colour) {
  if (!screen.ok()) return ::testing::AssertionFailure() << "no screen";
  // Both corners are included, and the scan goes row by row, so the pixel reported is the topmost
  // bad one, then the leftmost. A rectangle with x2 < x1 or y2 < y1 holds no pixels and passes.
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) {
      if (!inside(screen, x, y)) return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is off the screen";
      if (screen.at(x, y) != colour) return wrong("the area", x, y, screen.at(x, y), colour);
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_bevel(const Screen& screen, int x1, int y1, int x2, int y2,
                                       BevelStyle style) {
  Rgb near = style == RAISED ? LIGHT_RGB : SHADE_RGB;
  Rgb far = style == RAISED ? SHADE_RGB : LIGHT_RGB;
  // Each corner belongs to one edge only, as near and far colours differ. For a raised box (0, 0)
  // - (319, 10), the corner (319, 0) must be light and (0, 10) shade.
  const struct {
    const char* name;
    int x1, y1, x2, y2;
    Rgb colour;
  } edges[] = {
      {"the top edge", x1, y1, x2, y1, near},
      {"the left edge", x1, y1, x1, y2 - 1, near},
      {"the right edge", x2, y1 + 1, x2, y2, far},
      {"the bottom edge", x1, y2, x2, y2, far},
  };
  for (const auto& e : edges) {
    ::testing::AssertionResult r = shows_area(screen, e.x1, e.y1, e.x2, e.y2, e.colour);
    if (!r) return ::testing::AssertionFailure() << e.name << " of the bevel (" << x1 << ", " << y1
                                                 << ") - (" << x2 << ", " << y2 << "): " << r.message();
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_dialog_frame(const Screen& screen, int x1, int y1, int x2, int y2,
                                              bool border, bool raised) {
  if (border) {
    // These strips may overlap at the corners, since all four are ink.
    const int outline[4][4] = {{x1, y1, x2, y1}, {x1, y2, x2, y2}, {x1, y1, x1, y2}, {x2, y1, x2, y2}};
    for (const auto& o : outline) {
      ::testing::AssertionResult r = shows_area(screen, o[0], o[1], o[2], o[3], INK_RGB);
      if (!r) return ::testing::AssertionFailure() << "the border: " << r.message();
    }
    // From here on the corners mean the area within the outline, so the title bar and the body are
    // both measured from there.
    ++x1, ++y1, --x2, --y2;
  }
  const int body = y1 + TITLE_BAR_HEIGHT;
  ::testing::AssertionResult r = shows_bevel(screen, x1, y1, x2, body - 1, RAISED);
  if (!r) return ::testing::AssertionFailure() << "the title bar: " << r.message();
  if (raised) {
    // The raised flag decides first: with a border as well, the body is still a full bevel, just
    // inside the outline.
    r = shows_bevel(screen, x1, body, x2, y2, RAISED);
  } else {
    // The body's sides; widgets may stand anywhere else, down to its last row.
    const int edges[2][4] = {{x1, body, x1, y2}, {x2, body, x2, y2}};
    // The loop stops at the first bad side, so that r still holds that failure for the test below.
    for (const auto& e : edges)
      if (!(r = shows_area(screen, e[0], e[1], e[2], e[3], border ? INK_RGB : FACE_RGB))) break;
  }
  if (!r) return ::testing::AssertionFailure() << "the body: " << r.message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_status_bar(const Screen& screen) {
  const int right = MODEX_SCREEN_WIDTH - 1, bottom = MODEX_SCREEN_HEIGHT - 1;
  ::testing::AssertionResult r = shows_bevel(screen, 0, STATUS_TOP, right, bottom, RAISED);
  if (!r) return ::testing::AssertionFailure() << "status bar: " << r.message();
  // Only the rows between the top edge and the text are sure to be plain: with the bar's top at
  // 228 and its text at 231, rows 229 and 230.
  r = shows_area(screen, 1, STATUS_TOP + 1, right - 1, STATUS_TOP + TEXT_DROP - 1, FACE_RGB);
  if (!r) return ::testing::AssertionFailure() << "status bar face: " << r.message();
  return ::testing::AssertionSuccess();
}

int text_width(const std::string& text) {
  int width = 0;
  // Measuring with the same walk that places the pixels keeps both in step: a character that draws
  // nothing adds no width.
  text_pixels(text, &width);
  return width;
}

::testing::AssertionResult shows_text(const Screen& screen, int x, int y, int x_end,
                                      const std::string& text) {
  if (!screen.ok()) return ::testing::AssertionFailure() << "no screen";
  // Without this test a missing font would yield no pixels to expect, and a blank strip would pass
  // for any text.
  if (font().size() < 8 * 128) return ::testing::AssertionFailure() << "cannot read boxgfx/small.fnt";
  // The strip includes x_end, hence the + 1. Callers must keep x_end at x - 1 or more, or the size
  // would wrap to a huge number.
  std::vector<std::vector<bool>> want(7, std::vector<bool>(size_t(x_end - x + 1), false));
  // Text that runs past x_end is expected to be cut there, not to fail.
  for (auto [dx, dy] : text_pixels(text, nullptr))
    if (x + dx <= x_end) want[size_t(dy)][size_t(dx)] = true;
  for (int r = 0; r < 7; ++r)
    for (int k = 0; k <= x_end - x; ++k) {
      if (!inside(screen, x + k, y + r)) return ::testing::AssertionFailure() << "the text runs off the screen";
      // Only ink or not ink is compared, so the background may have any other colour, while stray
      // ink around or after the letters fails.
      if ((screen.at(x + k, y + r) == INK_RGB) != want[size_t(r)][size_t(k)])
        return ::testing::AssertionFailure()
               << "\"" << text << "\" differs at (" << x + k << ", " << y + r << ")";
    }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_button(const Screen& screen, int x, int y, int width,
                                        const std::string& label) {
  const int x2 = x + width - 1, y2 = y + WIDGET_HEIGHT - 1;
  ::testing::AssertionResult r = shows_bevel(screen, x, y, x2, y2, RAISED);
  if (!r) return ::testing::AssertionFailure() << "button " << label << ": " << r.message();
  // A label 25 wide on a button 40 wide starts (40 - 25) / 2 = 7 columns in.
  const int text_x = x + (width - text_width(label)) / 2;
  // shows_text starts at the label, so the columns between the bevel and the label need a check of
  // their own, over the same seven rows. There are none when the label starts right beside the
  // edge.
  if (text_x > x + 1 && !(r = shows_area(screen, x + 1, y + 3, text_x - 1, y + 9, FACE_RGB)))
    return ::testing::AssertionFailure() << "before the label " << label << ": " << r.message();
  if (!(r = shows_text(screen, text_x, y + 3, x2 - 1, label)))
    return ::testing::AssertionFailure() << "button " << label << ": " << r.message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_selector(const Screen& screen, int x, int y, int width,
                                          const std::string& item) {
  const int x2 = x + width - 1, y2 = y + WIDGET_HEIGHT - 1;
  ::testing::AssertionResult r = shows_bevel(screen, x, y, x2, y2, SUNKEN);
  // At x = 100 and width 60, x2 is 159 and the text strip is 103 to 151, which leaves columns 152
  // to 159 to the step mark.
  if (r) r = shows_text(screen, x + 3, y + 3, x2 - 8, item);
  if (!r) return ::testing::AssertionFailure() << "selector showing \"" << item << "\": " << r.message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_dialog(const Screen& screen, const Dialog& dialog) {
  // A dialog 201 wide and 101 high starts at ((320 - 201) / 2, (228 - 101) / 2) = (59, 63).
  const int x1 = (MODEX_SCREEN_WIDTH - dialog.width) / 2, y1 = (STATUS_TOP - dialog.height) / 2;
  const int x2 = x1 + dialog.width - 1, y2 = y1 + dialog.height - 1;
  const bool border = dialog.flags & DLG_BORDER;
  ::testing::AssertionResult r =
      shows_dialog_frame(screen, x1, y1, x2, y2, border, dialog.flags & DLG_RAISED);
  // shows_dialog_frame takes the outer corners and steps inside the border by itself; the title's
  // position needs that step made here.
  const int in = border ? 1 : 0;
  if (r) r = shows_text(screen, x1 + in + TEXT_INDENT, y1 + in + TEXT_DROP, x2 - in - 1,
                        dialog.title ? dialog.title : "");
  const int top = y1 + TITLE_BAR_HEIGHT;
  // The first failure ends the loop, so a later widget can't overwrite its message.
  for (uint16_t i = 0; r && i < dialog.widget_count; ++i) {
    const WidgetEntry& entry = dialog.widgets[i];
    if (entry.kind == WIDGET_BUTTON) {
      // The kind says what data points to, so each cast is valid only in its own branch.
      const Button& b = *static_cast<const Button*>(entry.data);
      r = shows_button(screen, x1 + b.dx, top + b.dy, b.width, b.label ? b.label : "");
    } else if (entry.kind == WIDGET_SELECTOR) {
      const Selector& s = *static_cast<const Selector*>(entry.data);
      // The current item counts from 1: 2 shows items[1]. With 0 or a number above count, the text
      // strip must hold no ink.
      const char* item = s.current >= 1 && s.current <= s.count ? s.items[s.current - 1] : "";
      r = shows_selector(screen, x1 + s.dx, top + s.dy, s.width, item);
    }
  }
  if (!r) return ::testing::AssertionFailure() << dialog.title << ": " << r.message();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult shows_picture(const Screen& screen, const PcxPicture& picture, int x,
                                         int y, std::optional<Rgb> behind) {
  if (!screen.ok()) return ::testing::AssertionFailure() << "no screen";
  // decode_pcx accepts a file without a palette, so ok() alone doesn't make the lookups below
  // valid.
  if (!picture.ok() || picture.palette.size() != 768)
    return ::testing::AssertionFailure() << "the picture has no pixels or no palette";
  for (int py = 0; py < picture.height; ++py)
    for (int px = 0; px < picture.width; ++px) {
      uint8_t c = picture.at(px, py);
      const uint8_t* p = &picture.palette[3 * c];
      // Stored levels lose their low two bits on the way to the screen: 100 becomes 25, which
      // shows as 101. Comparing with the stored byte itself would fail.
      Rgb want = c == 0 && behind ? *behind : rgb6(p[0] >> 2, p[1] >> 2, p[2] >> 2);
      if (!inside(screen, x + px, y + py)) return ::testing::AssertionFailure() << "the picture runs off the screen";
      if (screen.at(x + px, y + py) != want)
        return wrong("the picture's pixel", x + px, y + py, screen.at(x + px, y + py), want);
    }
  return ::testing::AssertionSuccess();
}

}  // namespace plimtest
