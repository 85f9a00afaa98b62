// The Mode X drawing kit: the calls that the library and the editor draw with.
//
// The kit is the interface the program is written against: a VGA in Mode X.
// Here that card is emulated: three pages of 336 x 260 bytes of video memory
// and a 256-register DAC of 6-bit values, which the host backend shows as a
// CRT would (see host.h).
// Inside a page every call behaves as the kit does, unseen margin included; a
// coordinate outside the page is dropped, never written outside the memory.
#pragma once
#include <cstdint>

constexpr int16_t MODEX_320X240 = 4;      // the kit's mode number for 320 x 240
constexpr int MODEX_PAGE_WIDTH = 336;     // 340 asked for, cut to a multiple of 8
constexpr int MODEX_PAGE_HEIGHT = 260;
constexpr int MODEX_PAGE_COUNT = 3;
constexpr int MODEX_SCREEN_WIDTH = 320;
constexpr int MODEX_SCREEN_HEIGHT = 240;

// Sets up the mode: returns -1 on success, anything else on failure (no display).
// Clears every page to 0, loads the mode 13h default palette, page 0 active and shown.
int16_t modex_set_mode(int16_t mode, int16_t width, int16_t height, int16_t pages);
void modex_set_active_page(int16_t page);            // page >= 3 is ignored
void modex_set_display_page(int16_t page);           // returns once the next retrace has begun
void modex_clear_page(uint8_t colour);               // whole active page, margin included
void modex_set_point(int16_t x, int16_t y, uint8_t colour);
uint8_t modex_read_point(int16_t x, int16_t y);      // 0 outside the page
void modex_fill_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void modex_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void modex_draw_bitmap(const uint8_t* pixels, int16_t x, int16_t y, int16_t width, int16_t height);
void modex_draw_bitmap_transparent(const uint8_t* pixels, int16_t x, int16_t y, int16_t width,
                                   int16_t height);
void modex_copy_page(int16_t from, int16_t to);      // nothing if equal or out of range
// Registers first..last from 3 * (last - first + 1) bytes; wait != 0 starts at a retrace.
void modex_load_dac(const uint8_t* buffer, int16_t first, int16_t last, int16_t wait);
void modex_read_dac(uint8_t* buffer, int16_t first, int16_t last);
