// The Mode X kit on the emulated card: mode set-up, the drawing operations
// with their inclusive corners, transparency, the unseen margin and dropped
// out-of-page coordinates, page copies, the DAC and the retrace waits; and
// the host glue with no backend installed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"
#include "tests/support/testsupport.h"

namespace {

class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::install();
    ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
  }
  static uint8_t at(int page, int x, int y) { return vga::page(page)[y * MODEX_PAGE_WIDTH + x]; }
  // Pixels of the active page that differ from 0.
  static int painted(int page) {
    int n = 0;
    for (int i = 0; i < MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT; ++i) n += vga::page(page)[i] != 0;
    return n;
  }
};

TEST_F(Kit, SetModeGivesClearedPagesDefaultPaletteAndPageZero) {
  // Dirty everything, then set the mode again.
  for (int p = 0; p < 3; ++p) std::memset(vga::page_for_test(p), 9, MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT);
  modex_set_active_page(2);
  modex_set_display_page(1);
  ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
  EXPECT_TRUE(vga::in_graphics_mode());
  EXPECT_EQ(vga::active_page(), 0);
  EXPECT_EQ(vga::display_page(), 0);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(painted(p), 0) << "page " << p;
  struct Register {
    int index;
    uint8_t r, g, b;
  };
  const Register expected[] = {{0, 0, 0, 0},     {7, 42, 42, 42},   {8, 21, 21, 21},
                               {15, 63, 63, 63}, {16, 0, 0, 0},     {31, 63, 63, 63},
                               {32, 0, 0, 63},   {40, 63, 0, 0},    {104, 0, 0, 28},
                               {247, 11, 12, 16}, {248, 0, 0, 0},   {255, 0, 0, 0}};
  for (const auto& e : expected) {
    const uint8_t* d = vga::dac() + 3 * e.index;
    EXPECT_EQ(d[0], e.r) << e.index;
    EXPECT_EQ(d[1], e.g) << e.index;
    EXPECT_EQ(d[2], e.b) << e.index;
  }
}

TEST_F(Kit, SetModeFailsWithoutDisplayOrForAnotherLayout) {
  struct Case {
    int16_t mode, width, height, pages;
    bool display;
  };
  const Case cases[] = {
      {MODEX_320X240, 340, 260, 3, false},  // no screen to show it on
      {0, 340, 260, 3, true},               // a mode number the kit does not have here
      {MODEX_320X240, 360, 260, 3, true},   // pages wider than video memory holds
      {MODEX_320X240, 340, 261, 3, true},
      {MODEX_320X240, 340, 260, 4, true},
  };
  for (const auto& c : cases) {
    headless::install();
    headless::set_display(c.display);
    EXPECT_NE(modex_set_mode(c.mode, c.width, c.height, c.pages), -1)
        << c.mode << " " << c.width << "x" << c.height << "x" << c.pages;
    EXPECT_FALSE(vga::in_graphics_mode());
  }
}

TEST_F(Kit, FillBlockIncludesBothCornersGivenInEitherOrder) {
  struct Corners {
    int16_t x1, y1, x2, y2;
  };
  const Corners orders[] = {{10, 20, 13, 22}, {13, 22, 10, 20}, {13, 20, 10, 22}, {10, 22, 13, 20}};
  for (const auto& c : orders) {
    modex_clear_page(0);
    modex_fill_block(c.x1, c.y1, c.x2, c.y2, 5);
    EXPECT_EQ(painted(0), 4 * 3);
    EXPECT_EQ(at(0, 10, 20), 5);
    EXPECT_EQ(at(0, 13, 22), 5);
    EXPECT_EQ(at(0, 9, 20), 0);
    EXPECT_EQ(at(0, 14, 22), 0);
    EXPECT_EQ(at(0, 10, 23), 0);
  }
}

TEST_F(Kit, LineDrawsBothEndPointsInEitherDirection) {
  struct Case {
    int16_t x1, y1, x2, y2;
    int pixels;
  };
  const Case cases[] = {{5, 5, 5, 5, 1},       {0, 0, 9, 0, 10},   {9, 0, 0, 0, 10},
                        {3, 2, 3, 8, 7},       {0, 0, 7, 7, 8},    {7, 7, 0, 0, 8},
                        {0, 0, 9, 3, 10},      {9, 3, 0, 0, 10},   {2, 9, 4, 0, 10}};
  for (const auto& c : cases) {
    modex_clear_page(0);
    modex_line(c.x1, c.y1, c.x2, c.y2, 12);
    EXPECT_EQ(at(0, c.x1, c.y1), 12);
    EXPECT_EQ(at(0, c.x2, c.y2), 12);
    EXPECT_EQ(painted(0), c.pixels) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST_F(Kit, BitmapsDrawRowByRowAndTransparentOnesKeepZeroPixels) {
  const uint8_t pixels[2 * 3] = {1, 0, 2,
                                 0, 3, 0};
  modex_clear_page(9);
  modex_draw_bitmap(pixels, 4, 6, 3, 2);
  const uint8_t opaque[2][3] = {{1, 0, 2}, {0, 3, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(at(0, 4 + x, 6 + y), opaque[y][x]);

  modex_clear_page(9);
  modex_draw_bitmap_transparent(pixels, 4, 6, 3, 2);
  const uint8_t seen_through[2][3] = {{1, 9, 2}, {9, 3, 9}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(at(0, 4 + x, 6 + y), seen_through[y][x]);
}

TEST_F(Kit, MarginIsDrawableAndOutOfPageCoordinatesAreDropped) {
  // The unseen margin behaves like the rest of the page.
  modex_set_point(335, 259, 4);
  EXPECT_EQ(modex_read_point(335, 259), 4);
  modex_clear_page(0);

  // Nothing outside the page lands anywhere: no wrap onto the next row, no
  // write past the page into the next one.
  modex_set_active_page(1);
  modex_set_point(336, 0, 7);
  modex_set_point(-1, 1, 7);
  modex_set_point(0, 260, 7);
  modex_set_point(0, -1, 7);
  modex_fill_block(330, 255, 400, 300, 7);          // only 6 x 5 lie inside
  modex_line(330, 250, 345, 250, 7);                // 6 of its 16 points inside
  const uint8_t block[4 * 4] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  modex_draw_bitmap(block, -2, 99, 4, 4);           // 2 x 4 inside
  modex_draw_bitmap_transparent(block, 334, 258, 4, 4);  // 2 x 2 inside
  EXPECT_EQ(painted(0), 0);
  EXPECT_EQ(painted(2), 0);
  EXPECT_EQ(painted(1), 30 + 6 + 8);  // the bitmap at 334,258 lies on the block
  EXPECT_EQ(at(1, 0, 101), 7);
  EXPECT_EQ(at(1, 0, 1), 0);    // where (336, 0) would wrap to
  EXPECT_EQ(at(1, 335, 0), 0);  // where (-1, 1) would wrap to
  EXPECT_EQ(modex_read_point(336, 0), 0);
  EXPECT_EQ(modex_read_point(-1, -1), 0);
}

TEST_F(Kit, ActivePageChoosesTheTargetAndIgnoresPagesBeyondTwo) {
  modex_set_active_page(2);
  modex_set_active_page(3);
  modex_set_active_page(-1);
  EXPECT_EQ(vga::active_page(), 2);
  modex_clear_page(6);
  EXPECT_EQ(at(2, 335, 259), 6);
  EXPECT_EQ(painted(0), 0);
  EXPECT_EQ(painted(1), 0);
}

TEST_F(Kit, CopyPageCopiesWholePagesAndIgnoresBadPairs) {
  modex_set_active_page(2);
  modex_clear_page(3);
  modex_set_point(335, 259, 8);
  struct Case {
    int16_t from, to;
    bool copies;
  };
  const Case cases[] = {{2, 2, false}, {2, 3, false}, {-1, 0, false}, {3, 1, false}, {2, 0, true}};
  for (const auto& c : cases) {
    modex_copy_page(c.from, c.to);
    EXPECT_EQ(painted(0) != 0, c.copies) << c.from << " -> " << c.to;
    EXPECT_EQ(painted(1), 0);
  }
  EXPECT_EQ(std::memcmp(vga::page(0), vga::page(2), MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT), 0);
}

TEST_F(Kit, DacLoadsAndReadsTheGivenRangeOnly) {
  const uint8_t colours[3 * 3] = {1, 2, 3, 4, 5, 6, 63, 62, 61};
  std::vector<uint8_t> before(vga::dac(), vga::dac() + 768);
  modex_load_dac(colours, 10, 12, 0);
  uint8_t back[3 * 3] = {};
  modex_read_dac(back, 10, 12);
  EXPECT_EQ(std::memcmp(back, colours, sizeof colours), 0);
  for (int i = 0; i < 768; ++i) {
    if (i < 30 || i >= 39) {
      EXPECT_EQ(vga::dac()[i], before[i]) << "component " << i;
    }
  }

  // Ranges that reach outside the 256 registers change nothing.
  modex_load_dac(colours, 254, 256, 0);
  modex_load_dac(colours, 5, 4, 0);
  modex_load_dac(colours, -1, 1, 0);
  EXPECT_EQ(std::memcmp(vga::dac() + 3 * 254, before.data() + 3 * 254, 6), 0);
  EXPECT_EQ(std::memcmp(vga::dac(), before.data(), 6), 0);
}

const uint8_t black[3] = {0, 0, 0};

TEST_F(Kit, WaitsForTheRetraceWhereAsked) {
  struct Case {
    const char* what;
    void (*call)();
    uint64_t retraces;
  };
  const Case cases[] = {
      {"display page", [] { modex_set_display_page(1); }, 1},
      {"same display page again", [] { modex_set_display_page(0); }, 1},
      {"display page out of range", [] { modex_set_display_page(3); }, 0},
      {"waiting DAC load", [] { modex_load_dac(black, 0, 0, 1); }, 1},
      {"plain DAC load", [] { modex_load_dac(black, 0, 0, 0); }, 0},
      {"drawing", [] { modex_fill_block(0, 0, 319, 239, 1); }, 0},
  };
  for (const auto& c : cases) {
    uint64_t before = vga::retrace_count();
    c.call();
    EXPECT_EQ(vga::retrace_count() - before, c.retraces) << c.what;
  }
}

TEST_F(Kit, ScreenChangesOnlyWhenTheVisibleScreenWould) {
  struct Case {
    const char* what;
    void (*call)();
    bool changes;
  };
  const Case cases[] = {
      {"drawing on a hidden page", [] { modex_set_active_page(2); modex_fill_block(0, 0, 9, 9, 1); }, false},
      {"copying onto a hidden page", [] { modex_copy_page(2, 1); }, false},
      {"reading", [] { modex_read_point(1, 1); }, false},
      {"drawing on the shown page", [] { modex_set_active_page(0); modex_set_point(1, 1, 2); }, true},
      {"copying onto the shown page", [] { modex_copy_page(2, 0); }, true},
      {"loading the DAC", [] { const uint8_t c[3] = {1, 1, 1}; modex_load_dac(c, 7, 7, 0); }, true},
  };
  for (const auto& c : cases) {
    uint64_t before = vga::screen_generation();
    c.call();
    EXPECT_EQ(vga::screen_generation() != before, c.changes) << c.what;
  }
}

}  // namespace

// With no backend installed the glue uses a blind one: the mode set works and
// the kit draws, but no backend is asked to show anything or to deliver input.
TEST(HostGlue, WithNoBackendTheScreenOpensShowsNothingAndNoInputArrives) {
  headless::install();
  headless::key('a');
  headless::idle(3);
  host_install(nullptr);
  ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
  modex_fill_block(0, 0, 9, 9, 4);
  for (int i = 0; i < 3; ++i) {
    modex_set_display_page(static_cast<int16_t>(i % 2));
    EXPECT_EQ(bios_read_key(), 0) << "poll " << i;
  }
  EXPECT_EQ(headless::frame_count(), 0u);       // no retrace or idle wait reached it
  EXPECT_FALSE(headless::script_done());        // nor any of its input
  EXPECT_EQ(vga::page(0)[0], 4);
  bios_set_video_mode(3);
  EXPECT_FALSE(vga::in_graphics_mode());
  headless::install();
}
