// The SDL window backend's pure parts: which key presses become which PC keys, and
// where the picture lies in a window of any size.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backends/sdl/host_sdl.h"

namespace {

TEST(SdlKeys, PressesWithoutTextMapToPcKeys) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    uint16_t key;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, 13},      {SDLK_KP_ENTER, KMOD_NUM, 13},
      {SDLK_ESCAPE, KMOD_NONE, 27},      {SDLK_BACKSPACE, KMOD_NONE, 8},
      {SDLK_TAB, KMOD_NONE, 9},          {SDLK_UP, KMOD_NONE, 0x4800},
      {SDLK_DOWN, KMOD_NONE, 0x5000},    {SDLK_LEFT, KMOD_NONE, 0x4B00},
      {SDLK_RIGHT, KMOD_NONE, 0x4D00},   {SDLK_HOME, KMOD_NONE, 0x4700},
      {SDLK_END, KMOD_NONE, 0x4F00},     {SDLK_PAGEUP, KMOD_NONE, 0x4900},
      {SDLK_PAGEDOWN, KMOD_NONE, 0x5100}, {SDLK_INSERT, KMOD_NONE, 0x5200},
      {SDLK_DELETE, KMOD_NONE, 0x5300},  {SDLK_F1, KMOD_NONE, 0x3B00},
      {SDLK_F5, KMOD_SHIFT, 0x3F00},     {SDLK_F10, KMOD_NONE, 0x4400},
      {SDLK_F11, KMOD_NONE, 0x8500},     {SDLK_F12, KMOD_NONE, 0x8600},
      {SDLK_KP_8, KMOD_NONE, 0x4800},    {SDLK_KP_PERIOD, KMOD_NONE, 0x5300},
      {SDLK_KP_8, KMOD_NUM, 0},          // a digit: it comes as text
      {SDLK_a, KMOD_LCTRL, 1},           {SDLK_z, KMOD_RCTRL, 26},
      {SDLK_a, KMOD_NONE, 0},            // typed letters come as text
      {SDLK_SPACE, KMOD_NONE, 0},
      {SDLK_RETURN, KMOD_LALT, 0},       // Alt+Enter is the window's
      {SDLK_LSHIFT, KMOD_NONE, 0},       {SDLK_CAPSLOCK, KMOD_NONE, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_sdl::key_for_press(c.sym, c.mod), c.key) << SDL_GetKeyName(c.sym) << " " << c.mod;
}

// Ctrl+Z and Ctrl+Shift+Z are one key; the shift flags that come with it
// tell the editor's undo from its redo.
TEST(SdlKeys, ModifiersBecomeTheBiosShiftFlags) {
  struct Case {
    uint16_t mod;
    uint8_t flags;
  };
  const Case cases[] = {
      {KMOD_NONE, 0},         {KMOD_LSHIFT, 0x02},           {KMOD_RSHIFT, 0x01},
      {KMOD_LCTRL, 0x04},     {KMOD_RCTRL, 0x04},            {KMOD_LALT, 0x08},
      {KMOD_NUM, 0},          {KMOD_LCTRL | KMOD_LSHIFT, 0x06}, {KMOD_CAPS, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(host_sdl::shift_flags_of(c.mod), c.flags) << c.mod;
  EXPECT_EQ(host_sdl::key_for_press(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), 26);
}

TEST(SdlKeys, PictureIsLetterboxedWithItsShapeKept) {
  struct Case {
    int w, h;
    host_sdl::View view;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},     {1000, 480, {180, 0, 640, 480}},
      {640, 600, {0, 60, 640, 480}},    {320, 240, {0, 0, 320, 240}},
      {160, 100, {13, 0, 133, 100}},     {1920, 1080, {240, 0, 1440, 1080}},
  };
  for (const auto& c : cases) {
    host_sdl::View v = host_sdl::letterbox(c.w, c.h);
    EXPECT_EQ(v.x, c.view.x) << c.w << "x" << c.h;
    EXPECT_EQ(v.y, c.view.y) << c.w << "x" << c.h;
    EXPECT_EQ(v.w, c.view.w) << c.w << "x" << c.h;
    EXPECT_EQ(v.h, c.view.h) << c.w << "x" << c.h;
  }
}

}  // namespace
