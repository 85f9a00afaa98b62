// What the graphics tests start from: the headless machine in its power-on
// state, Mode X set up, DRAW_PAGE active and cleared to a colour that no
// bevel or text uses, so that every pixel drawn shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "fenwy/fenwy.h"
#include "platform/backends/headless/host_headless.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"

namespace gfx_test {

constexpr uint8_t BACKGROUND = 3;

inline uint8_t pixel(int x, int y) {
  return vga::page(DRAW_PAGE)[y * MODEX_PAGE_WIDTH + x];
}

class Gfx : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::install();
    std::memset(fenwy.font_table, 0, sizeof(fenwy.font_table));
    ASSERT_EQ(modex_set_mode(MODEX_320X240, 340, 260, 3), -1);
    modex_set_active_page(DRAW_PAGE);
    modex_clear_page(BACKGROUND);
  }
};

}  // namespace gfx_test
