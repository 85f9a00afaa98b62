// The key table the window backends share. SDL names the keypad's keys apart
// and leaves Num Lock to us; the browser has already turned a keypad key
// without Num Lock into the key it moves, so it has no keypad names here.
#include "platform/backends/host_keys.h"

#include <cstring>

#include "platform/pc/bios.h"

namespace host_keys {
namespace {

struct Entry {
  const char* sdl = nullptr;
  const char* dom = nullptr;   // null: the browser never names it so
  uint16_t key = 0;
  bool keypad = false;         // a key only while Num Lock is off
};

constexpr Entry TABLE[] = {
    {.sdl = "Return", .dom = "Enter", .key = KEY_ENTER},
    {.sdl = "Keypad Enter", .key = KEY_ENTER},
    {.sdl = "Escape", .dom = "Escape", .key = KEY_ESC},
    {.sdl = "Backspace", .dom = "Backspace", .key = KEY_BACKSPACE},
    {.sdl = "Tab", .dom = "Tab", .key = KEY_TAB},
    {.sdl = "Up", .dom = "ArrowUp", .key = KEY_UP},
    {.sdl = "Down", .dom = "ArrowDown", .key = KEY_DOWN},
    {.sdl = "Left", .dom = "ArrowLeft", .key = KEY_LEFT},
    {.sdl = "Right", .dom = "ArrowRight", .key = KEY_RIGHT},
    {.sdl = "Home", .dom = "Home", .key = KEY_HOME},
    {.sdl = "End", .dom = "End", .key = KEY_END},
    {.sdl = "PageUp", .dom = "PageUp", .key = KEY_PGUP},
    {.sdl = "PageDown", .dom = "PageDown", .key = KEY_PGDN},
    {.sdl = "Insert", .dom = "Insert", .key = KEY_INS},
    {.sdl = "Delete", .dom = "Delete", .key = KEY_DEL},
    {.sdl = "F1", .dom = "F1", .key = KEY_F1},
    {.sdl = "F2", .dom = "F2", .key = KEY_F2},
    {.sdl = "F3", .dom = "F3", .key = KEY_F3},
    {.sdl = "F4", .dom = "F4", .key = KEY_F4},
    {.sdl = "F5", .dom = "F5", .key = KEY_F5},
    {.sdl = "F6", .dom = "F6", .key = KEY_F6},
    {.sdl = "F7", .dom = "F7", .key = KEY_F7},
    {.sdl = "F8", .dom = "F8", .key = KEY_F8},
    {.sdl = "F9", .dom = "F9", .key = KEY_F9},
    {.sdl = "F10", .dom = "F10", .key = KEY_F10},
    {.sdl = "F11", .dom = "F11", .key = KEY_F11},
    {.sdl = "F12", .dom = "F12", .key = KEY_F12},
    // The keypad types digits with Num Lock (as text) and moves without it.
    {.sdl = "Keypad 7", .key = KEY_HOME, .keypad = true},
    {.sdl = "Keypad 8", .key = KEY_UP, .keypad = true},
    {.sdl = "Keypad 9", .key = KEY_PGUP, .keypad = true},
    {.sdl = "Keypad 4", .key = KEY_LEFT, .keypad = true},
    {.sdl = "Keypad 6", .key = KEY_RIGHT, .keypad = true},
    {.sdl = "Keypad 1", .key = KEY_END, .keypad = true},
    {.sdl = "Keypad 2", .key = KEY_DOWN, .keypad = true},
    {.sdl = "Keypad 3", .key = KEY_PGDN, .keypad = true},
    {.sdl = "Keypad 0", .key = KEY_INS, .keypad = true},
    {.sdl = "Keypad .", .key = KEY_DEL, .keypad = true},
};

}  // namespace

uint16_t for_press(Naming naming, const char* name, Modifiers modifiers) {
  if (!name || !*name || modifiers.alt) return 0;
  for (const Entry& e : TABLE) {
    const char* own = naming == Naming::SDL ? e.sdl : e.dom;
    if (!own || std::strcmp(own, name) != 0) continue;
    if (e.keypad && modifiers.num_lock) return 0;
    return e.key;
  }
  // Ctrl with a letter types the control codes 1..26, and the host gives no text for it.
  char c = name[0];
  if (modifiers.ctrl && name[1] == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
    return static_cast<uint16_t>((c | 0x20) - 'a' + 1);
  return 0;
}

}  // namespace host_keys
