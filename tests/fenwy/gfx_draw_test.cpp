// Bevels, text drawing and measuring, the status line and loading the font,
// checked pixel for pixel on DRAW_PAGE with a font made for the purpose.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fenwy/gfx_fixture.h"
#include "tests/support/testsupport.h"

namespace {

using gfx_test::BACKGROUND;
using gfx_test::Gfx;
using gfx_test::pixel;

// ---- bevels -----------------------------------------------------------------

struct BevelCase {
  const char* name;
  bool frame;          // draw_frame in colour `near` instead of draw_bevel
  int16_t style;
  uint8_t near, far;   // top and left edge; right and bottom edge
  int inside;          // -1: left as it was
};

void PrintTo(const BevelCase& c, std::ostream* os) { *os << c.name; }

class BevelTest : public Gfx, public ::testing::WithParamInterface<BevelCase> {};

TEST_P(BevelTest, BoxAt260x21IsExactToThePixel) {
  const BevelCase& c = GetParam();
  const int x1 = 260, y1 = 21, x2 = 309, y2 = 31;   // 50 x 11
  if (c.frame) draw_frame(x1, y1, x2, y2, c.near);
  else draw_bevel(x1, y1, x2, y2, c.style);

  for (int y = y1 - 3; y <= y2 + 3; ++y) {
    for (int x = x1 - 3; x <= x2 + 3; ++x) {
      int want = BACKGROUND;
      bool in_box = x >= x1 && x <= x2 && y >= y1 && y <= y2;
      if (in_box) want = c.inside < 0 ? BACKGROUND : c.inside;
      // The far edges first, so that the near ones take the top-right corner.
      if (in_box && (x == x2 || y == y2)) want = c.far;
      if (y == y1 && in_box) want = c.near;
      if (x == x1 && in_box && y < y2) want = c.near;
      ASSERT_EQ(pixel(x, y), want) << c.name << " at (" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(pixel(x2, y1), c.near) << "top-right corner";
  EXPECT_EQ(pixel(x1, y2), c.far) << "bottom-left corner";
}

INSTANTIATE_TEST_SUITE_P(Styles, BevelTest,
                         ::testing::Values(BevelCase{"raised", false, BEVEL_RAISED, COLOUR_LIGHT,
                                                     COLOUR_SHADE, COLOUR_FACE},
                                           BevelCase{"sunken", false, BEVEL_SUNKEN, COLOUR_SHADE,
                                                     COLOUR_LIGHT, COLOUR_FACE},
                                           BevelCase{"frame", true, 0, 12, 12, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- text -------------------------------------------------------------------

// A font whose glyphs show what was drawn: 'A' a solid 3 x 7 block, 'B' a
// checker that lets what is under it show, 'Z' a width-0 glyph with bits set,
// 'W' ten columns wide (eight with bits), two glyphs at the ends of the glyph
// range (20 and 127), and records with widths and bits at control codes, which
// must count in widths but never draw.
void load_marker_font() {
  auto set = [](int code, uint8_t width, uint8_t a, uint8_t b) {
    fenwy.font_table[code].width = width;
    for (int r = 0; r < 7; ++r) fenwy.font_table[code].rows[r] = (r % 2) ? b : a;
  };
  set('A', 4, 0xE0, 0xE0);
  set('B', 4, 0xA0, 0x40);
  set('Z', 0, 0xFF, 0xFF);
  set('W', 10, 0xFF, 0xFF);
  set(20, 2, 0x80, 0x80);
  set(127, 3, 0xC0, 0x40);
  set(5, 1, 0xFF, 0xFF);
  set(10, 2, 0xFF, 0xFF);
  set(11, 3, 0xFF, 0xFF);
  set(12, 1, 0xFF, 0xFF);
  set(13, 5, 0xFF, 0xFF);
  set(19, 1, 0xFF, 0xFF);
}

// Where one glyph must appear.
struct Placed {
  uint8_t code;
  int x, y;
  uint8_t colour;
};

struct Draw {
  std::string text;    // may hold bytes after its terminator, which must not be read
  uint8_t colour;
};

struct TextCase {
  const char* name;
  std::vector<Draw> draws;     // each at (10, 20)
  std::vector<Placed> glyphs;  // what the page must show, stamped in order
  int width;                   // text_width of the single text; -1 when several
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class TextTest : public Gfx, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextTest, DrawsAndMeasures) {
  const TextCase& c = GetParam();
  load_marker_font();
  for (const Draw& d : c.draws) draw_text(d.text.c_str(), 10, 20, d.colour);

  std::vector<uint8_t> want(64 * 48, BACKGROUND);
  for (const Placed& g : c.glyphs) {
    const FontGlyph& glyph = fenwy.font_table[g.code];
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 8 && k < glyph.width; ++k)
        if (glyph.rows[r] & (0x80 >> k)) want[(g.y + r) * 64 + g.x + k] = g.colour;
  }
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(pixel(x, y), want[y * 64 + x]) << c.name << " at (" << x << ", " << y << ")";
  if (c.width >= 0) {
    EXPECT_EQ(text_width(c.draws[0].text.c_str()), c.width) << c.name;
  }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTest,
    ::testing::Values(
        TextCase{"empty", {{"", 4}}, {}, 0},
        TextCase{"glyphs_side_by_side", {{"AB", 4}}, {{'A', 10, 20, 4}, {'B', 14, 20, 4}}, 8},
        TextCase{"width0_glyph_neither_draws_nor_moves", {{"AZA", 4}},
                 {{'A', 10, 20, 4}, {'A', 14, 20, 4}}, 8},
        TextCase{"wide_glyph_advances_past_its_eight_columns", {{"WA", 4}},
                 {{'W', 10, 20, 4}, {'A', 20, 20, 4}}, 14},
        TextCase{"codes_20_and_127_are_glyphs", {{"\x14\x7f", 4}},
                 {{20, 10, 20, 4}, {127, 12, 20, 4}}, 5},
        // 5, 12 and 19 count their records' widths; 128 and 255 have none.
        TextCase{"other_codes_ignored", {{"A\x05\x0c\x13\x80\xff" "A", 4}},
                 {{'A', 10, 20, 4}, {'A', 14, 20, 4}}, 11},
        TextCase{"colour_code_and_its_byte_not_drawn", {{"A\x0b\x05" "A", 4}},
                 {{'A', 10, 20, 4}, {'A', 14, 20, 5}}, 12},
        TextCase{"colour_holds_across_lines", {{"\x0b\x06" "A\rA", 4}},
                 {{'A', 10, 20, 6}, {'A', 10, 28, 6}}, 16},
        TextCase{"trailing_11_ends_the_text", {{"A\x0b\0AA"s, 4}}, {{'A', 10, 20, 4}}, 7},
        TextCase{"code_13_new_line_at_margin", {{"AB\rB", 4}},
                 {{'A', 10, 20, 4}, {'B', 14, 20, 4}, {'B', 10, 28, 4}}, 17},
        TextCase{"code_10_half_line", {{"AB\nB", 4}},
                 {{'A', 10, 20, 4}, {'B', 14, 20, 4}, {'B', 10, 24, 4}}, 14},
        TextCase{"codes_13_10_paragraph_gap", {{"A\r\nB", 4}},
                 {{'A', 10, 20, 4}, {'B', 10, 32, 4}}, 15},
        TextCase{"overlapping_texts_keep_pixels_under_clear_bits", {{"A", 4}, {"B", 5}},
                 {{'A', 10, 20, 4}, {'B', 10, 20, 5}}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- status line --------------------------------------------------------------

TEST_F(Gfx, StatusRepaintsTheWholeBarOverALongerText) {
  load_marker_font();
  for (const char* text : {"B", ""}) {
    show_status(std::string(70, 'A').c_str());
    show_status(text);
    for (int y = 226; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int text_top = STATUS_TOP + TEXT_DROP;
        int want = COLOUR_FACE;
        if (y < STATUS_TOP) want = BACKGROUND;
        else if (y == STATUS_TOP || (x == 0 && y < 239)) want = COLOUR_LIGHT;
        else if (x == 319 || y == 239) want = COLOUR_SHADE;
        else if (*text && x >= TEXT_INDENT && x < TEXT_INDENT + 3 && y >= text_top && y < text_top + 7 &&
                 (fenwy.font_table['B'].rows[y - text_top] & (0x80 >> (x - TEXT_INDENT))))
          want = COLOUR_INK;
        ASSERT_EQ(pixel(x, y), want) << '"' << text << "\" at (" << x << ", " << y << ")";
      }
    }
  }
}

// ---- loading the font -----------------------------------------------------------

TEST_F(Gfx, LoadFontReadsUpTo1024BytesAndLeavesTheRest) {
  struct Case {
    const char* name;
    std::optional<size_t> file_size;   // none: no file
    ErrorCode code;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 2},
      {"short", 20, 0},
      {"exact", 1024, 0},
      {"long", 1030, 0},
  };
  for (const Case& c : cases) {
    plimtest::TempDir dir;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    std::string bytes;
    if (c.file_size) {
      for (size_t i = 0; i < *c.file_size; ++i) bytes.push_back(static_cast<char>(i * 7 + 1));
      std::filesystem::create_directory(dir / "boxgfx");
      ASSERT_TRUE(plimtest::write_file(dir / "boxgfx" / "small.fnt", bytes));
    }
    std::memset(fenwy.font_table, 0x5A, sizeof(fenwy.font_table));
    EXPECT_EQ(load_font(), c.code) << c.name;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(fenwy.font_table);
    for (size_t i = 0; i < 1024; ++i) {
      uint8_t want = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0x5A;
      ASSERT_EQ(table[i], want) << c.name << " byte " << i;
    }
    std::filesystem::current_path(old);
  }
}

}  // namespace
