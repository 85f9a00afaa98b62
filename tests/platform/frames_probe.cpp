// A small program on the SDL backend for the window frames test. It shows the
// window pattern and then runs one of two loops, as the library's do: "flip"
// copies the composed page (2) to the back page and flips to it every pass,
// as the edit loop does; "still" only polls the keyboard, as a dialog waiting
// for input does. It takes commands on stdin, one a line, and answers each on
// stdout:
//   flip | still         switch the loop                         -> ok
//   blink on|off         in the flip loop, toggle pixel (300, 200) of the composed
//                        page every 20 passes, as the edit box's cursor blinks -> ok
//   set X Y C            pixel X, Y of the composed page to colour C (and of the
//                        page on screen in the still loop)        -> ok, two refreshes on
//   dac I R G B          DAC register I to R, G, B (6-bit)        -> ok, two refreshes on
//   count                -> "presents P retraces R micros T", T the probe's
//                        steady clock, so that rates are of the probe's own time
// After "ok" to set or dac it does nothing at all until the next command, so
// that the window shows only what was sent within those two refreshes.
// The break request (window closed, SIGTERM) ends it.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

#include "platform/pc/bios.h"
#include "platform/host/host.h"
#include "platform/backends/sdl/host_sdl.h"
#include "platform/pc/modex.h"
#include "platform/pc/vga.h"
#include "tests/platform/window_pattern.h"

namespace {

constexpr int COMPOSED = 2;
constexpr int BLINK_X = 300, BLINK_Y = 200, BLINK_PASSES = 20;

std::string input;

// The next whole line of stdin, if one has come; waits for one when asked.
bool next_line(std::string* line, bool wait) {
  for (;;) {
    size_t end = input.find('\n');
    if (end != std::string::npos) {
      *line = input.substr(0, end);
      input.erase(0, end + 1);
      return true;
    }
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, wait ? 200 : 0) <= 0) {
      if (!wait || host_break_requested()) return false;
      continue;
    }
    char buffer[256];
    ssize_t n = read(0, buffer, sizeof buffer);
    if (n <= 0) {
      host_request_break();
      return false;
    }
    input.append(buffer, static_cast<size_t>(n));
  }
}

void answer(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  host_sdl::install();
  host_catch_signals();
  if (modex_set_mode(MODEX_320X240, 340, 260, 3) != -1) return 3;
  fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
  modex_set_active_page(COMPOSED);
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < MODEX_SCREEN_WIDTH; ++x)
      modex_set_point(static_cast<int16_t>(x), static_cast<int16_t>(y), window_pattern::colour(x, y));
  modex_copy_page(COMPOSED, 0);
  modex_load_dac(window_pattern::RELOADED_RGB6, window_pattern::RELOADED, window_pattern::RELOADED, 0);
  modex_set_display_page(0);

  bool flipping = true, blinking = false, frozen = false;
  int back = 1, passes = 0;
  // The answer owed once two refreshes have passed since a change.
  bool owed = false;
  uint64_t owed_at_retrace = 0;
  auto owed_since = std::chrono::steady_clock::now();
  auto two_refreshes = std::chrono::milliseconds(34);

  while (!host_break_requested()) {
    std::string line;
    while (next_line(&line, frozen)) {
      frozen = false;
      std::istringstream words(line);
      std::string word;
      words >> word;
      int a = 0, b = 0, c = 0, d = 0;
      if (word == "flip" || word == "still") {
        flipping = word == "flip";
        answer("ok");
      } else if (word == "blink") {
        std::string on;
        words >> on;
        blinking = on == "on";
        answer("ok");
      } else if (word == "count") {
        auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        answer("presents " + std::to_string(host_sdl::presents()) + " retraces " +
               std::to_string(vga::retrace_count()) + " micros " + std::to_string(micros.count()));
      } else if (word == "set" && words >> a >> b >> c) {
        modex_set_active_page(COMPOSED);
        modex_set_point(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<uint8_t>(c));
        if (!flipping) {
          modex_set_active_page(static_cast<int16_t>(vga::display_page()));
          modex_set_point(static_cast<int16_t>(a), static_cast<int16_t>(b), static_cast<uint8_t>(c));
        }
        owed = true;
      } else if (word == "dac" && words >> a >> b >> c >> d) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
        modex_load_dac(rgb, static_cast<int16_t>(a), static_cast<int16_t>(a), 0);
        owed = true;
      } else {
        answer("what? " + line);
      }
      if (owed) {
        owed_at_retrace = vga::retrace_count();
        owed_since = std::chrono::steady_clock::now();
      }
    }
    if (host_break_requested()) break;

    if (flipping) {
      if (blinking && ++passes % BLINK_PASSES == 0) {
        modex_set_active_page(COMPOSED);
        uint8_t now = modex_read_point(BLINK_X, BLINK_Y);
        modex_set_point(BLINK_X, BLINK_Y, static_cast<uint8_t>(now ^ 1));
      }
      modex_set_active_page(static_cast<int16_t>(back));
      modex_copy_page(COMPOSED, static_cast<int16_t>(back));
      modex_set_display_page(static_cast<int16_t>(back));
      back = 1 - back;
    } else {
      bios_read_key();
    }
    if (owed && (flipping ? vga::retrace_count() >= owed_at_retrace + 2
                          : std::chrono::steady_clock::now() - owed_since >= two_refreshes)) {
      owed = false;
      frozen = true;
      answer("ok");
    }
  }
  bios_set_video_mode(3);
  return 0;
}
