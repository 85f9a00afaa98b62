// The key table the window backends share, as the web page names keys (the
// SDL names are tested through the SDL backend, sdl_keys_test.cpp): the same
// PC keys for the same presses.
#include <gtest/gtest.h>

#include "platform/pc/bios.h"
#include "platform/backends/host_keys.h"

namespace {

TEST(HostKeys, BrowserKeyNamesGiveTheSdlBackendsPcKeys) {
  using host_keys::Modifiers;
  struct Case {
    const char* name;
    Modifiers mods;
    uint16_t key;
  };
  const Modifiers none{}, ctrl{.ctrl = true}, alt{.alt = true}, no_num_lock{.num_lock = false};
  const Case cases[] = {
      {"Enter", none, KEY_ENTER},     {"Escape", none, KEY_ESC},      {"Backspace", none, KEY_BACKSPACE},
      {"Tab", none, KEY_TAB},         {"ArrowUp", none, KEY_UP},      {"ArrowLeft", none, KEY_LEFT},
      {"PageDown", none, KEY_PGDN},   {"Delete", none, KEY_DEL},      {"F1", none, KEY_F1},
      {"F5", none, KEY_F5},           {"F12", none, KEY_F12},
      {"a", ctrl, 1},                 {"Z", ctrl, 26},                // Ctrl with a letter, either case
      {"a", none, 0},                 {"7", no_num_lock, 0},          // typed text comes as text
      {"Enter", alt, 0},              {"Shift", none, 0},             {"Dead", none, 0},
      {"Keypad 7", no_num_lock, 0},   // SDL's name, not the browser's
      {"", none, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_keys::for_press(host_keys::Naming::DOM, c.name, c.mods), c.key) << c.name;
  EXPECT_EQ(host_keys::for_press(host_keys::Naming::DOM, nullptr, {}), 0);
}

}  // namespace
