// The BIOS: the keyboard's type-ahead buffer and the video mode call.
//
// Keys are 16-bit words as the keyboard read gives them: the character code
// 1..255 when the key has one, otherwise the scan code times 256. The buffer
// holds 15 keys, as the BIOS's does; further keys are dropped.
#pragma once
#include <cstdint>

uint16_t bios_read_key();            // takes the next key without waiting; 0 when none
uint16_t bios_wait_input(uint16_t retraces);  // console.h wait_input; at once when a key waits
uint16_t bios_flip_and_wait_input(int16_t page, uint16_t retraces);  // console.h flip_and_wait_input
// The shift keys that were held when the key bios_read_key last gave was
// typed, as bits of the BIOS's shift-flag byte (0 before any key).
uint8_t bios_shift_flags();
constexpr uint8_t SHIFT_RIGHT = 0x01, SHIFT_LEFT = 0x02, SHIFT_CTRL = 0x04, SHIFT_ALT = 0x08;
constexpr uint8_t SHIFT_EITHER = SHIFT_RIGHT | SHIFT_LEFT;
void bios_set_video_mode(uint8_t mode);  // mode 3 ends the graphics screen

// Hardware side.
void bios_kbd_reset();
// False when the buffer is full and the key was dropped; shift_flags are the
// shift keys held as it was typed.
bool bios_kbd_push(uint16_t key, uint8_t shift_flags = 0);
int bios_kbd_pending();              // keys waiting in the buffer
// The code page 437 character of a Unicode code point, or 0 when the code page
// has no typeable character for it (control codes and the glyphs below 32 included).
uint8_t bios_cp437_from_unicode(uint32_t code_point);
// The keys that type a UTF-8 text: code page 437 characters, and CR or LF as
// Enter, tab, backspace and escape as their keys; anything else is dropped,
// as are bad sequences. Returns the number of keys stored (at most max_keys).
int bios_keys_from_utf8(const char* text, uint16_t* keys, int max_keys);

// Keys that have a character code. KEY_RUBOUT is the DEL character (what
// Ctrl+Backspace types), not the Delete key, which is KEY_DEL below.
constexpr uint16_t KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_RUBOUT = 127;
// Ctrl with a letter types its control code, 1 for A to 26 for Z.
constexpr uint16_t ctrl_key(char letter) { return uint16_t(letter - 'a' + 1); }
constexpr uint16_t KEY_CTRL_Y = ctrl_key('y'), KEY_CTRL_Z = ctrl_key('z');

// PC scan codes of the keys without a character, as bios_read_key gives them.
constexpr uint16_t KEY_F1 = 0x3B00, KEY_F2 = 0x3C00, KEY_F3 = 0x3D00, KEY_F4 = 0x3E00;
constexpr uint16_t KEY_F5 = 0x3F00, KEY_F6 = 0x4000, KEY_F7 = 0x4100, KEY_F8 = 0x4200;
constexpr uint16_t KEY_F9 = 0x4300, KEY_F10 = 0x4400, KEY_F11 = 0x8500, KEY_F12 = 0x8600;
constexpr uint16_t KEY_HOME = 0x4700, KEY_UP = 0x4800, KEY_PGUP = 0x4900, KEY_LEFT = 0x4B00;
constexpr uint16_t KEY_RIGHT = 0x4D00, KEY_END = 0x4F00, KEY_DOWN = 0x5000, KEY_PGDN = 0x5100;
constexpr uint16_t KEY_INS = 0x5200, KEY_DEL = 0x5300;
// Shift+Tab as the BIOS gives it; a window backend gives Tab with a shift flag.
constexpr uint16_t KEY_SHIFT_TAB = 0x0F00;

// The names by which scripts of input (the headless runner's) call the keys;
// a name may follow the prefixes of the shift keys held with it
// (KEY_PREFIXES: `ctrl+z`, `ctrl+shift+z`), and `ctrl+` with a letter is
// that letter's control code.
struct KeyName {
  const char* name;
  uint16_t code;
};
constexpr KeyName key_names[] = {
    {"enter", KEY_ENTER}, {"esc", KEY_ESC},   {"backspace", KEY_BACKSPACE}, {"tab", KEY_TAB},
    {"up", KEY_UP},       {"down", KEY_DOWN}, {"left", KEY_LEFT},           {"right", KEY_RIGHT},
    {"home", KEY_HOME},   {"end", KEY_END},   {"pgup", KEY_PGUP},           {"pgdn", KEY_PGDN},
    {"ins", KEY_INS},     {"del", KEY_DEL},   {"f1", KEY_F1},               {"f2", KEY_F2},
    {"f3", KEY_F3},       {"f4", KEY_F4},     {"f5", KEY_F5},               {"f6", KEY_F6},
    {"f7", KEY_F7},       {"f8", KEY_F8},     {"f9", KEY_F9},               {"f10", KEY_F10},
    {"f11", KEY_F11},     {"f12", KEY_F12},   {"backtab", KEY_SHIFT_TAB},
};

struct KeyPrefix {
  const char* prefix;
  uint8_t flag;
};
constexpr KeyPrefix key_prefixes[] = {{"ctrl+", SHIFT_CTRL}, {"shift+", SHIFT_LEFT}, {"alt+", SHIFT_ALT}};
