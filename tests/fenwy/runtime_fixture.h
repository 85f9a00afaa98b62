// What every runtime test starts from: the headless machine in its power-on
// state, the screen in Mode X with DRAW_PAGE grey and active, the mouse
// handler installed as start-up leaves it, a small font and pointer of the
// tests' own, and a scratch directory as the current directory.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fenwy/fenwy.h"
#include "fenwy/fenwy_internal.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"
#include "tests/support/tempdir.h"
#include "tools/common/pcx_writer.h"

namespace runtime_test {

// Glyphs that show where text lands: letters and digits are 4 x 6 boxes with
// a gap column, each with a notch at a place of its own so that different
// texts differ; space is blank; code 22 is the selector's up/down step mark.
inline void load_test_font() {
  std::memset(fenwy.font_table, 0, sizeof(fenwy.font_table));
  for (int code = 33; code < 127; ++code) {
    FontGlyph& g = fenwy.font_table[code];
    g.width = 5;
    const uint8_t box[7] = {0xF0, 0x90, 0x90, 0x90, 0x90, 0xF0, 0x00};
    std::memcpy(g.rows, box, 7);
    int notch = code % 8;   // one inner pixel set, row 1..4, column 1..2
    g.rows[1 + notch / 2] |= (notch % 2) ? 0x20 : 0x40;
  }
  fenwy.font_table[32].width = 3;
  const uint8_t mark[7] = {0x20, 0x70, 0xF8, 0x00, 0xF8, 0x70, 0x20};
  fenwy.font_table[22].width = 5;
  std::memcpy(fenwy.font_table[22].rows, mark, 7);
}

// A 6 x 8 arrow: white inside, dark outline, colour 0 see-through.
inline uint8_t* test_pointer() {
  static uint8_t pixels[6 * 8] = {
      8, 0, 0, 0, 0, 0,
      8, 8, 0, 0, 0, 0,
      8, 15, 8, 0, 0, 0,
      8, 15, 15, 8, 0, 0,
      8, 15, 15, 15, 8, 0,
      8, 15, 8, 8, 8, 8,
      8, 8, 0, 0, 0, 0,
      8, 0, 0, 0, 0, 0,
  };
  return pixels;
}

// Writes a PCX of the given size whose pixel (x, y) is colour(x, y) and
// whose palette entry k is (k, 255 - k, k / 2) in 8-bit values.
template <typename Colour>
inline void write_pcx(const std::string& path, int width, int height, Colour colour) {
  toolkit::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.pixels.push_back(static_cast<uint8_t>(colour(x, y)));
  std::vector<uint8_t> palette;
  for (int k = 0; k < 256; ++k) {
    palette.push_back(static_cast<uint8_t>(k));
    palette.push_back(static_cast<uint8_t>(255 - k));
    palette.push_back(static_cast<uint8_t>(k / 2));
  }
  ASSERT_TRUE(toolkit::write_file(path, toolkit::encode_pcx(bitmap, palette)));
}

inline uint8_t draw_point(int x, int y) { return vga::page(DRAW_PAGE)[y * MODEX_PAGE_WIDTH + x]; }

// True when the status bar holds no text: nothing of colour 0 inside it.
inline bool status_empty(const uint8_t* page, int stride) {
  for (int y = 229; y <= 238; ++y)
    for (int x = 1; x <= 318; ++x)
      if (page[y * stride + x] == 0) return false;
  return true;
}

// Keeps one summary per shown frame, consecutive repeats folded into one.
class FrameLog {
 public:
  explicit FrameLog(std::function<std::string(const headless::Frame&)> summarise)
      : summarise_(std::move(summarise)) {
    headless::on_frame(&FrameLog::seen, this);
  }
  ~FrameLog() { headless::on_frame(nullptr, nullptr); }
  const std::vector<std::string>& states() const { return states_; }
  const std::vector<std::string>& every() const { return every_; }

 private:
  static void seen(const headless::Frame& frame, void* context) {
    auto* self = static_cast<FrameLog*>(context);
    std::string state = self->summarise_(frame);
    self->every_.push_back(state);
    if (self->states_.empty() || self->states_.back() != state) self->states_.push_back(state);
  }
  std::function<std::string(const headless::Frame&)> summarise_;
  std::vector<std::string> states_, every_;
};

class Runtime : public ::testing::Test {
 protected:
  void SetUp() override {
    power_on();
    old_dir = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }

  // The machine and the library as start-up leaves them, with no dialog run yet.
  void power_on() {
    headless::install();
    fenwy_reset_runtime();
    fenwy.quit_callback = &Runtime::count_quit;
    quit_calls = 0;
    ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
    ASSERT_EQ(mouse_reset(), -1);
    mouse_set_handler(MOUSE_ALL_EVENTS, mouse_event_handler);
    mouse_set_position(319, 119);
    mouse_set_x_range(0, 639);
    mouse_set_y_range(0, 239);
    modex_set_active_page(DRAW_PAGE);
    modex_clear_page(7);
    load_test_font();
    show_status("");
    fenwy.pointer_pixels = test_pointer();
    fenwy.pointer_width = 6;
    fenwy.pointer_height = 8;
  }
  void TearDown() override {
    std::filesystem::current_path(old_dir);
    fenwy_reset_runtime();
    host_clear_break();
  }

  static int count_quit() {
    ++quit_calls;
    return 0;
  }
  static inline int quit_calls = 0;

  plimtest::TempDir dir;
  std::filesystem::path old_dir;
};

}  // namespace runtime_test
