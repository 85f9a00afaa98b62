// The numbers the web backend and its page (web/page.js) exchange: the kinds
// of the events the page queues, the modifier bits of a key, the scale of a
// pointer position and the edit-box states the page is told of. The page's
// copy is written from this file by the build (cmake/web_protocol.cmake), so
// that the two sides cannot drift apart: keep each value a plain
// `NAME = number` on a line of its own.
#pragma once
#include <cstdint>

namespace web_protocol {

// The kinds of the events in the page's queue, with what their numbers hold.
enum EventKind : int32_t {
  EVENT_NONE = 0,
  EVENT_POINTER = 1,   // x, y across the canvas's picture, in POINTER_ONE parts
  EVENT_BUTTON = 2,    // button (0 left, 1 right), down
  EVENT_KEY = 3,       // modifier bits (MOD_*); the key's name
  EVENT_BREAK = 4,     // the page asks the program to stop
};

// The modifier bits of a key event.
enum Modifier : int32_t {
  MOD_ALT = 1,
  MOD_CTRL = 2,
  MOD_NUM_LOCK = 4,
  MOD_SHIFT = 8,
};

// A pointer position is a fraction of the canvas's picture, in these parts.
enum Scale : int32_t {
  POINTER_ONE = 1048576,
};

// What the page is told when the program starts or ends a text entry: its
// hidden field takes the focus for the on-screen keyboard, numeric or not.
enum TextEntry : int32_t {
  ENTRY_NONE = 0,
  ENTRY_TEXT = 1,
  ENTRY_NUMBER = 2,
};

}  // namespace web_protocol
