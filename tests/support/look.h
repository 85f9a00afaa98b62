// The look of the program's screens as a reader can work it out, for the
// checks that stand beside every whole-frame golden: a golden only says that
// a frame is as it was, and a frame drawn wrong and written into its
// reference would pass from then on; these checks would still fail.
//
// The rules:
//   * Colours are the power-on palette's: the 16 text colours take 42 on
//     each of red (bit 2), green (bit 1) and blue (bit 0) of their number,
//     21 more on all three for bit 3, and colour 6 (brown) green 21 only. A
//     6-bit level shows as 8 bits with its top bits repeated below.
//     Ink is colour 0 (black), a face 7 (light grey), a shade 8 (dark grey)
//     and a light 15 (white).
//   * A bevel box has its top row and its left column (less the bottom
//     corner) in the near colour, its right column (less the top corner) and
//     its bottom row in the far one: raised is light over shade, sunken
//     shade over light. Its inside is face.
//   * The status bar is a raised bevel over the screen's last 12 rows, its
//     text at (5, 231).
//   * A dialog with a border has a 1-pixel ink outline, and the rest is drawn
//     1 pixel in. Its title bar is a raised bevel 11 rows high along its top,
//     the title at (+5, +3); below it the body is a raised bevel when the
//     dialog is raised, plain face when it has neither flag, and left in the
//     border's ink when it has a border only.
//   * A dialog stands centred in the 320 x 228 above the status bar (the
//     spare width and height halved, rounded down). A widget's offsets count
//     from its left edge and from the first row below the title bar.
//   * A button is a raised bevel 11 rows high, its label 3 rows down and
//     centred (the spare width halved, rounded down), face on either side.
//   * A selector is a sunken bevel 11 rows high; its current item is written
//     3 in and 3 down, and its last 8 columns hold the step mark.
//   * Text is drawn in ink with the program's font, boxgfx/small.fnt: per
//     character a width byte and 7 rows of bits, the leftmost pixel the top bit.
//   * A picture shows its colours through its own palette (8 bits stored, the
//     top 6 loaded); a see-through one leaves colour 0 alone.
//
//   plimtest::Screen shot = plimtest::read_screen(dir / "main.png");
//   EXPECT_TRUE(plimtest::shows_status_bar(shot));
//   EXPECT_TRUE(plimtest::shows_bevel(shot, 0, 0, 319, 10, plimtest::RAISED));
//   EXPECT_TRUE(plimtest::shows_text(shot, 5, 3, 200, "PLIM SAVE GAME EDITOR"));
//   EXPECT_TRUE(plimtest::shows_picture(shot, knight, 185, 94, plimtest::FACE_RGB));
//   EXPECT_TRUE(plimtest::shows_dialog(shot, sounds_dialog));   // from its table alone
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fenwy/fenwy.h"
#include "platform/backends/headless/host_headless.h"
#include "tests/support/pcx.h"

namespace plimtest {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c);

constexpr uint8_t level8(int six) { return static_cast<uint8_t>((six & 63) << 2 | (six & 63) >> 4); }
constexpr Rgb rgb6(int r, int g, int b) { return {level8(r), level8(g), level8(b)}; }

// Text colour 0..15 of the power-on palette.
constexpr Rgb text_colour(int c) {
  int bright = c & 8 ? 21 : 0;
  int green = c == 6 ? 21 : c & 2 ? 42 : 0;
  return rgb6((c & 4 ? 42 : 0) + bright, green + bright, (c & 1 ? 42 : 0) + bright);
}
inline constexpr Rgb INK_RGB = text_colour(COLOUR_INK);
inline constexpr Rgb FACE_RGB = text_colour(COLOUR_FACE);
inline constexpr Rgb SHADE_RGB = text_colour(COLOUR_SHADE);
inline constexpr Rgb LIGHT_RGB = text_colour(COLOUR_LIGHT);

// A whole screen in 8-bit RGB.
struct Screen {
  std::vector<uint8_t> rgb;
  int width = 0, height = 0;
  bool ok() const { return width > 0 && height > 0; }
  Rgb at(int x, int y) const;
};
// A frame through its own DAC, converted here rather than by the backend.
Screen screen_of(const headless::Frame& frame);
// A 320 x 240 PNG; !ok() when it cannot be read or has another size.
Screen read_screen(const std::filesystem::path& png);

enum BevelStyle { RAISED, SUNKEN };

// Every pixel of the rectangle is the colour.
::testing::AssertionResult shows_area(const Screen& screen, int x1, int y1, int x2, int y2, Rgb colour);
// The bevel's four edges (not its inside, which may hold text).
::testing::AssertionResult shows_bevel(const Screen& screen, int x1, int y1, int x2, int y2,
                                       BevelStyle style);
// A dialog's outline, title bar and body edges, as its two flags draw them.
::testing::AssertionResult shows_dialog_frame(const Screen& screen, int x1, int y1, int x2, int y2,
                                              bool border, bool raised);
// The status bar's bevel, and face in its two rows above the text.
::testing::AssertionResult shows_status_bar(const Screen& screen);
// The ink of the strip x..x_end, y..y+6 is exactly that of the text at (x, y).
::testing::AssertionResult shows_text(const Screen& screen, int x, int y, int x_end,
                                      const std::string& text);
// The text's width in the program's font.
int text_width(const std::string& text);
// A button's bevel and label; a selector's bevel and item ("" for none).
::testing::AssertionResult shows_button(const Screen& screen, int x, int y, int width,
                                        const std::string& label);
::testing::AssertionResult shows_selector(const Screen& screen, int x, int y, int width,
                                          const std::string& item);
// A dialog as its table says it looks: where it stands, its frame and title,
// and each of its buttons and selectors (these showing their current item).
// Other kinds of widget are not looked at.
::testing::AssertionResult shows_dialog(const Screen& screen, const Dialog& dialog);
// The picture at (x, y); its colour-0 pixels show `behind` when it is
// see-through, and its palette's colour 0 when it is not (no `behind`).
::testing::AssertionResult shows_picture(const Screen& screen, const PcxPicture& picture, int x,
                                         int y, std::optional<Rgb> behind = std::nullopt);

}  // namespace plimtest
