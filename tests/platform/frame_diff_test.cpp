// The compare with the last shown frame: the first frame and a DAC change
// are whole, an unchanged frame is nothing, and changed pixels come back as
// few boxes that cover every one of them and only the rows they are in.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backends/frame_diff.h"
#include "platform/pc/modex.h"

namespace {

// A page in memory and its 768 DAC bytes, which each test changes between calls to one LastShown.
// Every update compares them with what the call before it stored and then stores them in turn, so
// the order of calls decides each result. The pixels start as 7 and the tests paint with 1 or 3,
// so a painted pixel always differs.
struct Page {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT, 7);
  uint8_t dac[768] = {};
  void set(int x, int y, uint8_t c) { bytes[y * MODEX_PAGE_WIDTH + x] = c; }
};

// Right and bottom edges are outside a box: {5, 6, 1, 1} covers (5, 6) alone. Only the boxes are
// looked at, so the caller checks first that the change is not whole.
bool covers(const frame_diff::Change& change, int x, int y) {
  for (int i = 0; i < change.count; ++i) {
    const frame_diff::Rect& r = change.rects[i];
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return true;
  }
  return false;
}

TEST(FrameDiff, FirstFrameAndDacChangesAreWholeAndAnUnchangedFrameIsNothing) {
  Page page;
  frame_diff::LastShown shown;
  EXPECT_TRUE(shown.update(page.bytes.data(), page.dac).whole);
  EXPECT_FALSE(shown.update(page.bytes.data(), page.dac).any());
  // The unseen margin right of and below the screen is not shown.
  page.set(MODEX_SCREEN_WIDTH, 0, 1);
  page.set(0, MODEX_SCREEN_HEIGHT, 1);
  EXPECT_FALSE(shown.update(page.bytes.data(), page.dac).any());
  // The third byte of register 200, a colour no pixel of this page has: a DAC change makes the
  // frame whole without a look at which colours are in use.
  page.dac[3 * 200 + 2] = 9;
  EXPECT_TRUE(shown.update(page.bytes.data(), page.dac).whole);
  // Page and DAC are as they were at the last update, so only the forgetting can make the next one
  // whole.
  shown.forget();
  EXPECT_TRUE(shown.update(page.bytes.data(), page.dac).whole);
}

TEST(FrameDiff, ChangedPixelsComeBackAsBoxesAroundThem) {
  struct Case {
    const char* what;
    std::vector<frame_diff::Rect> painted;
    std::vector<frame_diff::Rect> boxes;
  };
  // Boxes are split by rows, not columns. Side by side, columns 10 to 301 and rows 10 to 12 give
  // one box 292 wide and 3 high, though most of it did not change.
  const Case cases[] = {
      {"one pixel", {{5, 6, 1, 1}}, {{5, 6, 1, 1}}},
      {"the corners", {{0, 0, 1, 1}, {319, 239, 1, 1}}, {{0, 0, 1, 1}, {319, 239, 1, 1}}},
      {"a blinking cursor", {{100, 50, 4, 1}}, {{100, 50, 4, 1}}},
      {"rows next to each other join", {{10, 20, 1, 1}, {40, 21, 1, 1}}, {{10, 20, 31, 2}}},
      {"side by side in the same rows", {{10, 10, 2, 2}, {300, 11, 2, 2}}, {{10, 10, 292, 3}}},
      {"a pointer leaving one place for another",
       {{30, 100, 16, 16}, {200, 150, 16, 16}},
       {{30, 100, 16, 16}, {200, 150, 16, 16}}},
      {"the whole screen", {{0, 0, 320, 240}}, {{0, 0, 320, 240}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Page page;
    frame_diff::LastShown shown;
    // Uses up the whole first frame, so that the next update can answer with boxes.
    shown.update(page.bytes.data(), page.dac);
    for (const frame_diff::Rect& r : c.painted)
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) page.set(x, y, 3);
    frame_diff::Change change = shown.update(page.bytes.data(), page.dac);
    EXPECT_FALSE(change.whole);
    // Must stop here on a mismatch, as the loop below uses the same index into both lists; the
    // order of the boxes counts too.
    ASSERT_EQ(change.count, static_cast<int>(c.boxes.size()));
    for (int i = 0; i < change.count; ++i) {
      const frame_diff::Rect &got = change.rects[i], &want = c.boxes[i];
      EXPECT_EQ(got.x, want.x);
      EXPECT_EQ(got.y, want.y);
      EXPECT_EQ(got.w, want.w);
      EXPECT_EQ(got.h, want.h);
    }
    // What was compared is now the shown frame.
    for (const frame_diff::Rect& r : c.painted) EXPECT_EQ(shown.pixels()[r.y * MODEX_SCREEN_WIDTH + r.x], 3);
    EXPECT_FALSE(shown.update(page.bytes.data(), page.dac).any());
  }
}

TEST(FrameDiff, ManyChangesAreMergedIntoFewBoxesThatCoverThemAll) {
  Page page;
  frame_diff::LastShown shown;
  shown.update(page.bytes.data(), page.dac);
  // Thirty separate lines at uneven gaps, each in its own column.
  std::vector<std::pair<int, int>> pixels;
  // The step uses i after its increment, so the rows run 0, 3, 7, 12, 18, 20 and on to 118. At
  // least one unchanged row lies between neighbours, so none join merely by touching.
  for (int i = 0, y = 0; i < 30; ++i, y += 2 + i % 5) pixels.push_back({i * 10, y});
  for (auto [x, y] : pixels) page.set(x, y, 1);
  frame_diff::Change change = shown.update(page.bytes.data(), page.dac);
  EXPECT_FALSE(change.whole);
  EXPECT_LE(change.count, frame_diff::MAX_RECTS);
  // One box around everything would cover all the pixels too, but is too coarse to pass.
  EXPECT_GT(change.count, 1);
  for (auto [x, y] : pixels) EXPECT_TRUE(covers(change, x, y)) << x << ", " << y;
  for (int i = 0; i < change.count; ++i) {
    const frame_diff::Rect& r = change.rects[i];
    EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= MODEX_SCREEN_WIDTH && r.y + r.h <= MODEX_SCREEN_HEIGHT);
    // Boxes come from top to bottom and share no row; one may start right where the last ended.
    if (i > 0) {
      EXPECT_GE(r.y, change.rects[i - 1].y + change.rects[i - 1].h) << "boxes overlap";
    }
  }
}

}  // namespace
