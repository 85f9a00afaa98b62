// A small program on the SDL backend for the real-window test: it shows a
// known page, then reports every mouse handler call and key as a line of
// OUT ("E B X Y", "key K"), and "break" when the break request ends it.
//
//   platform_window_probe OUT READY
//
// READY is created once the page is on the screen.
#include <cstdio>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/host/host.h"
#include "platform/backends/sdl/host_sdl.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "tests/platform/window_pattern.h"

namespace {

struct Call {
  uint16_t events, buttons, x, y;
};
std::vector<Call> calls;

void record(uint16_t events, uint16_t buttons, uint16_t x, uint16_t y) {
  calls.push_back({events, buttons, x, y});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  host_sdl::install();
  host_catch_signals();
  if (modex_set_mode(MODEX_320X240, 340, 260, 3) != -1) return 3;
  mouse_reset();
  mouse_set_handler(MOUSE_ALL_EVENTS, record);
  mouse_set_x_range(0, 639);
  mouse_set_y_range(0, 239);
  mouse_set_position(319, 119);

  // Composed on page 1 and flipped to, as the library's pages are.
  modex_set_active_page(1);
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < MODEX_SCREEN_WIDTH; ++x)
      modex_set_point(static_cast<int16_t>(x), static_cast<int16_t>(y), window_pattern::colour(x, y));
  modex_set_display_page(1);
  modex_load_dac(window_pattern::RELOADED_RGB6, window_pattern::RELOADED, window_pattern::RELOADED, 1);
  modex_set_display_page(1);
  if (FILE* ready = std::fopen(argv[2], "w")) std::fclose(ready);

  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 4;
  size_t written = 0;
  // An idle loop, as a dialog waits for input: it polls and never flips.
  while (!host_break_requested()) {
    if (uint16_t key = bios_read_key()) std::fprintf(out, "key %u\n", key);
    for (; written < calls.size(); ++written) {
      const Call& c = calls[written];
      std::fprintf(out, "%u %u %u %u\n", c.events, c.buttons, c.x, c.y);
    }
    std::fflush(out);
  }
  std::fprintf(out, "break\n");
  std::fclose(out);
  bios_set_video_mode(3);
  return 0;
}
