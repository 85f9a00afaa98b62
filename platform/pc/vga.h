// The emulated VGA's own view of itself, for the host backends and for tests:
// what is in video memory and the DAC, which page is active and which is shown.
// Nothing above platform/ uses this except tests.
#pragma once
#include <cstdint>

#include "platform/host/host.h"

namespace vga {

// Power-on state: text mode, memory and DAC cleared to 0.
void reset();
bool in_graphics_mode();           // true between a successful modex_set_mode and mode 3
void leave_graphics_mode();        // what BIOS mode 3 does to the card
const uint8_t* page(int index);    // MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT bytes, row by row
uint8_t* page_for_test(int index); // writable, for test fixtures
int active_page();
int display_page();
const uint8_t* dac();              // 768 bytes, 6-bit values
// The BIOS mode 13h power-on palette (768 bytes, 6-bit values), which the
// mode set loads; the data tools build our pictures around it too.
void default_palette(uint8_t* dac);
// Counts every change of what the screen would show (display page content,
// display page switch, DAC load). Backends compare it to know when to refresh.
uint64_t screen_generation();
uint64_t retrace_count();          // vertical retraces waited for so far
// What the screen shows now, as the host glue takes it.
HostScreen screen();

// A 6-bit DAC value as the 8-bit value that both backends show.
constexpr uint8_t to_8bit(uint8_t six) {
  return static_cast<uint8_t>(((six & 63) << 2) | ((six & 63) >> 4));
}

}  // namespace vga
