// The emulated BIOS: the keyboard's 15-key type-ahead buffer, the code page
// 437 table for typed characters, and the video mode call.
#include "platform/pc/bios.h"

#include "platform/host/host.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"

namespace {

// The BIOS ring holds 16 words but one stays empty to tell full from empty.
constexpr int BUFFER_KEYS = 15;
uint16_t ring[BUFFER_KEYS];
uint8_t ring_flags[BUFFER_KEYS];
int head = 0, count = 0;
uint8_t shift_flags_now = 0;

// Unicode of code page 437's characters 128..255.
constexpr uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

uint16_t bios_read_key() {
  host_poll_input(vga::screen(), count > 0);
  // The program looks at the mouse after this read too: what the driver held
  // back behind a change the program has now seen may follow.
  mouse_hw_polled();
  if (count == 0) return 0;
  uint16_t key = ring[head];
  shift_flags_now = ring_flags[head];
  head = (head + 1) % BUFFER_KEYS;
  --count;
  return key;
}

void bios_set_video_mode(uint8_t mode) {
  // The text modes end the graphics screen; nothing here asks for another.
  if (mode <= 3 || mode == 7) vga::leave_graphics_mode();
}

uint8_t bios_shift_flags() { return shift_flags_now; }

void bios_kbd_reset() {
  head = count = 0;
  shift_flags_now = 0;
}

bool bios_kbd_push(uint16_t key, uint8_t shift_flags) {
  if (key == 0 || count == BUFFER_KEYS) return false;
  ring[(head + count) % BUFFER_KEYS] = key;
  ring_flags[(head + count) % BUFFER_KEYS] = shift_flags;
  ++count;
  return true;
}

int bios_kbd_pending() { return count; }

uint8_t bios_cp437_from_unicode(uint32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (int i = 0; i < 128; ++i)
    if (cp437_high[i] == code_point) return static_cast<uint8_t>(128 + i);
  return 0;
}

// One code point from UTF-8 at p, advancing it past the sequence; 0xFFFD for
// a sequence that is not well formed (which no table entry matches).
static uint32_t next_code_point(const unsigned char*& p) {
  uint32_t c = *p++;
  int extra = c >= 0xF8 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : c >= 0x80 ? -1 : 0;
  if (extra < 0) return 0xFFFD;
  if (extra) c &= 0x3Fu >> extra;
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (*p++ & 0x3F);
  }
  return c;
}

int bios_keys_from_utf8(const char* text, uint16_t* keys, int max_keys) {
  int n = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (p && *p && n < max_keys) {
    uint32_t c = next_code_point(p);
    uint16_t key = c == '\r' || c == '\n' ? KEY_ENTER
                 : c == '\t'               ? KEY_TAB
                 : c == '\b'               ? KEY_BACKSPACE
                 : c == 0x1B               ? KEY_ESC
                                           : bios_cp437_from_unicode(c);
    if (key) keys[n++] = key;
  }
  return n;
}
