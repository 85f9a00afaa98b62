// The keys a window backend turns into PC keys without text: one table for
// every backend, each naming the host's keys in its own way (SDL's key names,
// the browser's KeyboardEvent.key), so that a key gives the same PC key in
// the desktop window and on the web page.
#pragma once
#include <cstdint>

namespace host_keys {

// Which names a backend's keys carry.
enum class Naming : uint8_t { SDL, DOM };

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool num_lock = true;
};

// The PC key of a press that types no text (Enter, Esc, Backspace, Tab, the
// cursor block, F1..F12, Ctrl with a letter, the keypad without Num Lock), or
// 0 when the press gives no key of its own (typed text comes as text).
uint16_t for_press(Naming naming, const char* name, Modifiers modifiers);

}  // namespace host_keys
