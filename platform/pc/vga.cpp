// The emulated VGA card in Mode X and the drawing kit over it: three pages of
// 336 x 260 bytes and a 6-bit DAC. Every visible change (the page on screen
// drawn on, a page switch, a DAC load) bumps the screen generation and tells
// the host glue, which refreshes the window as a CRT would.
#include "platform/pc/vga.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/pc/modex.h"

namespace {

// One byte per pixel, rows end to end: 336 * 260 = 87360 bytes, with pixel (x, y) at y * 336 + x.
constexpr int PAGE_BYTES = MODEX_PAGE_WIDTH * MODEX_PAGE_HEIGHT;

uint8_t memory[MODEX_PAGE_COUNT][PAGE_BYTES];
uint8_t dac_registers[768];
// Drawing goes to active while the host is given shown. Both stay within 0..2 because the setters
// drop other values, so memory[active] and memory[shown] are indexed without a check.
int active = 0;
int shown = 0;
bool graphics = false;
// Goes up even in reset(), unlike the retrace count, so a number remembered from before a reset
// does not match the new state.
uint64_t generation = 0;
uint64_t retraces = 0;

// The BIOS mode 13h power-on palette, 6 bits a component.
void load_default_palette(uint8_t* p) {
  int n = 0;
  auto add = [&](int r, int g, int b) {
    p[n++] = static_cast<uint8_t>(r);
    p[n++] = static_cast<uint8_t>(g);
    p[n++] = static_cast<uint8_t>(b);
  };
  static const uint8_t text_colours[16][3] = {
      {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
      {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
      {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  for (const auto& c : text_colours) add(c[0], c[1], c[2]);
  static const uint8_t grey[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
  for (uint8_t g : grey) add(g, g, g);
  // Nine blocks of 24 hues (three intensities by three saturations), each
  // walking blue, magenta, red, yellow, green, cyan along its own ramp.
  static const uint8_t ramps[9][5] = {{0, 16, 31, 47, 63},  {31, 39, 47, 55, 63},
                                      {45, 49, 54, 58, 63}, {0, 7, 14, 21, 28},
                                      {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                      {0, 4, 8, 12, 16},    {8, 10, 12, 14, 16},
                                      {11, 12, 13, 15, 16}};
  // Each run of four stops one step short of its corner, which the next run supplies. With the
  // first ramp, (0,0,63), (16,0,63), (31,0,63), (47,0,63) is followed by (63,0,63), so six runs
  // give 24 entries with no corner twice. In all 16 + 16 + 9 * 24 = 248 entries are set, and the
  // last eight stay black.
  for (const auto& r : ramps) {
    int lo = r[0], hi = r[4];
    for (int i = 0; i < 4; ++i) add(r[i], lo, hi);
    for (int i = 4; i > 0; --i) add(hi, lo, r[i]);
    for (int i = 0; i < 4; ++i) add(hi, r[i], lo);
    for (int i = 4; i > 0; --i) add(r[i], hi, lo);
    for (int i = 0; i < 4; ++i) add(lo, hi, r[i]);
    for (int i = 4; i > 0; --i) add(lo, r[i], hi);
  }
  while (n < 768) p[n++] = 0;
}

// The pointers lead to the live page and registers, not to copies; page is null outside graphics
// mode.
HostScreen current_screen() {
  return {.page = graphics ? memory[shown] : nullptr, .dac = dac_registers,
          .generation = generation};
}

void screen_changed() {
  // Raised before the snapshot is taken, so the host receives the new number.
  ++generation;
  host_screen_changed(current_screen());
}

// The glue waits for the retrace and shows what is due; the card counts it.
void retrace() {
  // The count rises only after the host call returns, so during that call retrace_count() still
  // gives the old value.
  host_retrace(current_screen());
  ++retraces;
}

// Called after an operation wrote to the active page.
void wrote_active() {
  // Drawing on a hidden page reports nothing; modex_set_display_page reports it when that page is
  // shown.
  if (active == shown) screen_changed();
}

inline bool inside(int x, int y) {
  return x >= 0 && x < MODEX_PAGE_WIDTH && y >= 0 && y < MODEX_PAGE_HEIGHT;
}

// Clips silently and leaves the report to the caller, so a line costs one screen change rather
// than one per pixel.
inline void plot(int x, int y, uint8_t colour) {
  if (inside(x, y)) memory[active][y * MODEX_PAGE_WIDTH + x] = colour;
}

}  // namespace

namespace vga {

void default_palette(uint8_t* dac) { load_default_palette(dac); }

// Puts the card's state back without calling the host: no screen is closed and no change is
// announced.
void reset() {
  std::memset(memory, 0, sizeof memory);
  std::memset(dac_registers, 0, sizeof dac_registers);
  active = shown = 0;
  graphics = false;
  ++generation;
  retraces = 0;
}

bool in_graphics_mode() { return graphics; }

void leave_graphics_mode() {
  // A second call does nothing, so the backend's screen is closed once for each time the mode was
  // set.
  if (!graphics) return;
  graphics = false;
  ++generation;
  const HostBackend* backend = host_backend();
  if (backend->close_screen) backend->close_screen();
}

// An index out of range gives the nearest page: -1 gives page 0 and 7 gives page 2.
const uint8_t* page(int index) {
  return memory[std::clamp(index, 0, MODEX_PAGE_COUNT - 1)];
}

uint8_t* page_for_test(int index) { return memory[std::clamp(index, 0, MODEX_PAGE_COUNT - 1)]; }

int active_page() { return active; }
int display_page() { return shown; }
const uint8_t* dac() { return dac_registers; }
uint64_t screen_generation() { return generation; }
uint64_t retrace_count() { return retraces; }

HostScreen screen() { return current_screen(); }

}  // namespace vga

int16_t modex_set_mode(int16_t mode, int16_t width, int16_t height, int16_t pages) {
  // Our video memory holds exactly the three 336 x 260 pages; a request that
  // asks for more than that, or for another mode, is refused as the card would.
  int cut_width = width & ~7;
  // The width is tested after the cut to a multiple of 8: 340 becomes 336 and passes, 344 fails.
  // Smaller accepted sizes change nothing in the layout, since rows stay 336 bytes apart.
  if (mode != MODEX_320X240 || cut_width < MODEX_SCREEN_WIDTH || cut_width > MODEX_PAGE_WIDTH ||
      height < MODEX_SCREEN_HEIGHT || height > MODEX_PAGE_HEIGHT || pages < 1 ||
      pages > MODEX_PAGE_COUNT)
    return 0;
  const HostBackend* backend = host_backend();
  // The screen is opened before any state is touched, so a failure leaves pages, palette and mode
  // as they were.
  if (!backend->open_screen || !backend->open_screen()) return 0;
  std::memset(memory, 0, sizeof memory);
  load_default_palette(dac_registers);
  active = shown = 0;
  graphics = true;
  screen_changed();
  return -1;
}

void modex_set_active_page(int16_t page) {
  if (page >= 0 && page < MODEX_PAGE_COUNT) active = page;
}

void modex_set_display_page(int16_t page) {
  if (page < 0 || page >= MODEX_PAGE_COUNT) return;
  // Showing the page already on screen reports no change but still waits for a retrace, so a
  // caller's loop keeps its pace.
  if (page != shown) {
    shown = page;
    screen_changed();
  }
  retrace();
}

void modex_clear_page(uint8_t colour) {
  std::memset(memory[active], colour, PAGE_BYTES);
  wrote_active();
}

void modex_set_point(int16_t x, int16_t y, uint8_t colour) {
  if (!inside(x, y)) return;
  memory[active][y * MODEX_PAGE_WIDTH + x] = colour;
  wrote_active();
}

uint8_t modex_read_point(int16_t x, int16_t y) {
  return inside(x, y) ? memory[active][y * MODEX_PAGE_WIDTH + x] : 0;
}

void modex_fill_block(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  // Corners may come in either order and both are included: x from 340 to 330 becomes 330..335,
  // six bytes a row. A block wholly outside ends with left > right or top > bottom, and must
  // return before the width is cast to size_t.
  int left = std::max<int>(std::min(x1, x2), 0);
  int right = std::min<int>(std::max(x1, x2), MODEX_PAGE_WIDTH - 1);
  int top = std::max<int>(std::min(y1, y2), 0);
  int bottom = std::min<int>(std::max(y1, y2), MODEX_PAGE_HEIGHT - 1);
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y)
    std::memset(&memory[active][y * MODEX_PAGE_WIDTH + left], colour,
                static_cast<size_t>(right - left + 1));
  wrote_active();
}

void modex_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
  int x = x1, y = y1;
  int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // Bresenham's line for all directions, with dy held negative so that one error term serves both
  // axes. From (0,0) to (3,1), dx = 3, dy = -1 and err starts at 2; the points are (0,0), (1,0),
  // (2,1), (3,1).
  int err = dx + dy;
  for (;;) {
    plot(x, y, colour);
    // Tested after the plot, so both ends are drawn and a line of zero length gives one point.
    if (x == x2 && y == y2) break;
    // Taken once for both tests: the x step changes err, and the y test must still see the value
    // from before it.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  wrote_active();
}

static void draw_bitmap(const uint8_t* pixels, int x, int y, int width, int height,
                        bool transparent) {
  if (!pixels || width <= 0 || height <= 0) return;
  for (int row = 0; row < height; ++row) {
    int py = y + row;
    if (py < 0 || py >= MODEX_PAGE_HEIGHT) continue;
    // Found from the row number, so rows skipped above the page do not shift the picture.
    const uint8_t* src = pixels + static_cast<size_t>(row) * static_cast<size_t>(width);
    uint8_t* dst = &memory[active][py * MODEX_PAGE_WIDTH];
    // Clips the columns to the page: at x = -3 drawing starts with column 3, and at x = 330 a
    // width of 10 stops after column 5, at the page's edge. A bitmap wholly to one side leaves the
    // loop empty.
    int first = std::max(0, -x), last = std::min(width, MODEX_PAGE_WIDTH - x);
    for (int col = first; col < last; ++col) {
      uint8_t c = src[col];
      if (!transparent || c != 0) dst[x + col] = c;
    }
  }
  wrote_active();
}

void modex_draw_bitmap(const uint8_t* pixels, int16_t x, int16_t y, int16_t width,
                       int16_t height) {
  draw_bitmap(pixels, x, y, width, height, false);
}

void modex_draw_bitmap_transparent(const uint8_t* pixels, int16_t x, int16_t y, int16_t width,
                                   int16_t height) {
  draw_bitmap(pixels, x, y, width, height, true);
}

void modex_copy_page(int16_t from, int16_t to) {
  if (from == to || from < 0 || to < 0 || from >= MODEX_PAGE_COUNT || to >= MODEX_PAGE_COUNT)
    return;
  std::memcpy(memory[to], memory[from], PAGE_BYTES);
  // The copy goes to a named page whatever the active one is, so wrote_active would test the wrong
  // page here.
  if (to == shown) screen_changed();
}

void modex_load_dac(const uint8_t* buffer, int16_t first, int16_t last, int16_t wait) {
  if (!buffer || first < 0 || last > 255 || first > last) return;
  // The wait comes before the registers change, so the old colours last until the retrace; a
  // refused call does not wait at all.
  if (wait) retrace();
  // Three bytes a register: first = 16 and last = 31 write 48 bytes from offset 48. The mask keeps
  // the low six bits, so 64 is stored as 0.
  for (int i = 0; i < 3 * (last - first + 1); ++i)
    dac_registers[3 * first + i] = buffer[i] & 63;
  screen_changed();
}

void modex_read_dac(uint8_t* buffer, int16_t first, int16_t last) {
  if (!buffer || first < 0 || last > 255 || first > last) return;
  // Gives back the stored 6-bit values, which modex_load_dac can take again unchanged.
  std::memcpy(buffer, &dac_registers[3 * first], 3 * static_cast<size_t>(last - first + 1));
}
