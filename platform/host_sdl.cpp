// The SDL2 backend. The emulated screen is converted through the DAC into a
// streaming texture and shown letterboxed; the retrace is the display's vsync
// where the renderer has it, else a timer at the display's rate. An idle
// input wait sleeps in SDL_WaitEventTimeout for at most one refresh.
#include "platform/host_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/modex.h"
#include "platform/mouse.h"
#include "platform/vga.h"

namespace host_sdl {
namespace {

using Clock = std::chrono::steady_clock;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;
  bool fullscreen = false;
  Clock::duration period = std::chrono::microseconds(16667);
  Clock::time_point last_present{};
  Clock::time_point last_retrace{};
  bool presented_since_retrace = false;
};

Window win;

// --- drawing ---

void render_texture() {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(win.renderer, &w, &h);
  View v = letterbox(w, h);
  SDL_Rect dst{v.x, v.y, v.w, v.h};
  SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
  SDL_RenderClear(win.renderer);
  SDL_RenderCopy(win.renderer, win.texture, nullptr, &dst);
  SDL_RenderPresent(win.renderer);
}

void present(const uint8_t* page, const uint8_t* dac) {
  if (!win.texture) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(win.texture, nullptr, &pixels, &pitch) != 0) return;
  convert_frame(page, dac, pixels, pitch);
  SDL_UnlockTexture(win.texture);
  render_texture();
  win.last_present = Clock::now();
  win.presented_since_retrace = true;
}

bool refresh_due() { return win.window && Clock::now() - win.last_present >= win.period; }

// --- input ---

void move_pointer(int window_x, int window_y) {
  // Window coordinates are in screen points; the view is in drawable pixels.
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(win.window, &ww, &wh);
  SDL_GetRendererOutputSize(win.renderer, &dw, &dh);
  if (ww <= 0 || wh <= 0 || dw <= 0 || dh <= 0) return;
  double px = (window_x + 0.5) * dw / ww, py = (window_y + 0.5) * dh / wh;
  View v = letterbox(dw, dh);
  mouse_hw_move_fraction((px - v.x) / v.w, (py - v.y) / v.h);
}

void toggle_fullscreen() {
  win.fullscreen = !win.fullscreen;
  SDL_SetWindowFullscreen(win.window, win.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: host_request_break(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) host_request_break();
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        if (win.texture) render_texture();
      break;
    case SDL_MOUSEMOTION: move_pointer(e.motion.x, e.motion.y); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : -1;
      if (button < 0) break;
      move_pointer(e.button.x, e.button.y);
      mouse_hw_button(button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_KEYDOWN: {
      SDL_Keycode sym = e.key.keysym.sym;
      uint16_t mod = e.key.keysym.mod;
      if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
        if (!e.key.repeat) toggle_fullscreen();
        break;
      }
      if (uint16_t key = key_for_press(sym, mod)) bios_kbd_push(key);
      break;
    }
    case SDL_TEXTINPUT: {
      uint16_t keys[SDL_TEXTINPUTEVENT_TEXT_SIZE];
      int n = bios_keys_from_utf8(e.text.text, keys, SDL_TEXTINPUTEVENT_TEXT_SIZE);
      for (int i = 0; i < n; ++i) bios_kbd_push(keys[i]);
      break;
    }
    default: break;
  }
}

bool drain_events() {
  bool any = false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    handle(e);
    any = true;
  }
  return any;
}

// --- the backend calls ---

void pump(bool may_wait) {
  if (!win.window) return;
  if (!may_wait || host_break_requested()) {
    drain_events();
    return;
  }
  // Nothing pending and nothing flipped since the last poll: sleep until input
  // arrives or one refresh has passed. The wait looks at the queue first.
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(win.period).count());
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) {
    handle(e);
    drain_events();
  }
}

void wait_retrace() {
  Clock::time_point now = Clock::now();
  // A vsync present has already waited for the retrace, unless the driver
  // returned at once (some do while the window is hidden): then pace by timer.
  bool waited = win.vsync && win.presented_since_retrace &&
                now - win.last_retrace >= win.period / 2;
  if (!waited && !host_break_requested()) {
    // The first retrace after now on the grid of refreshes, as a CRT's beam
    // would give it: a pass that took longer than a refresh waits for the next.
    auto next = win.last_retrace + ((now - win.last_retrace) / win.period + 1) * win.period;
    while (Clock::now() < next) {
      if (!win.window) {
        std::this_thread::sleep_until(next);
        break;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      SDL_Event e;
      if (left >= 1 && SDL_WaitEventTimeout(&e, static_cast<int>(left))) handle(e);
      else if (left < 1) std::this_thread::sleep_until(next);
    }
  }
  if (win.window) drain_events();
  win.last_retrace = Clock::now();
  win.presented_since_retrace = false;
}

void close_screen() {
  if (win.texture) SDL_DestroyTexture(win.texture);
  if (win.renderer) SDL_DestroyRenderer(win.renderer);
  if (win.window) SDL_DestroyWindow(win.window);
  win = Window{};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool open_screen() {
  if (win.window) return true;
  // Our own SIGINT and SIGTERM handlers raise the break; SDL must not replace them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // With no display SDL falls back to drivers that show nothing; for the
  // program that is no screen at all.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
      !std::strcmp(driver, "evdev")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }

  int scale = 1;
  SDL_DisplayMode desktop;
  double refresh = 60;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    // Leave room for panels and the window's frame.
    scale = std::max(1, std::min(desktop.w * 9 / 10 / MODEX_SCREEN_WIDTH,
                                 desktop.h * 85 / 100 / MODEX_SCREEN_HEIGHT));
    if (desktop.refresh_rate >= 30 && desktop.refresh_rate <= 360) refresh = desktop.refresh_rate;
  }
  win.period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh));

  const char* title = *host_title() ? host_title() : "PLIM Save Game Editor";
  win.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, MODEX_SCREEN_WIDTH * scale,
                                MODEX_SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
  if (win.window) {
    win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (win.renderer) {
    win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, MODEX_SCREEN_WIDTH,
                                    MODEX_SCREEN_HEIGHT);
  }
  if (!win.texture) {
    close_screen();
    return false;
  }
  SDL_RendererInfo info;
  win.vsync = SDL_GetRendererInfo(win.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  SDL_SetWindowMinimumSize(win.window, MODEX_SCREEN_WIDTH / 2, MODEX_SCREEN_HEIGHT / 2);
  SDL_ShowCursor(SDL_DISABLE);
  SDL_StartTextInput();
  win.last_retrace = win.last_present = Clock::now();
  render_texture();
  return true;
}

const HostBackend the_backend = {
    .present = present,
    .wait_retrace = wait_retrace,
    .pump = pump,
    .open_screen = open_screen,
    .close_screen = close_screen,
    .refresh_due = refresh_due,
};

}  // namespace

void install() { host_install(&the_backend); }
const HostBackend* backend() { return &the_backend; }

uint16_t key_for_press(int32_t keycode, uint16_t modifiers) {
  struct Entry {
    SDL_Keycode sym;
    uint16_t key;
  };
  static const Entry plain[] = {
      {SDLK_RETURN, KEY_ENTER}, {SDLK_KP_ENTER, KEY_ENTER}, {SDLK_ESCAPE, KEY_ESC},
      {SDLK_BACKSPACE, KEY_BACKSPACE}, {SDLK_TAB, KEY_TAB}, {SDLK_UP, KEY_UP},
      {SDLK_DOWN, KEY_DOWN},    {SDLK_LEFT, KEY_LEFT},    {SDLK_RIGHT, KEY_RIGHT},
      {SDLK_HOME, KEY_HOME},    {SDLK_END, KEY_END},      {SDLK_PAGEUP, KEY_PGUP},
      {SDLK_PAGEDOWN, KEY_PGDN}, {SDLK_INSERT, KEY_INS},  {SDLK_DELETE, KEY_DEL},
      {SDLK_F1, KEY_F1},        {SDLK_F2, 0x3C00},        {SDLK_F3, 0x3D00},
      {SDLK_F4, 0x3E00},        {SDLK_F5, 0x3F00},        {SDLK_F6, 0x4000},
      {SDLK_F7, 0x4100},        {SDLK_F8, 0x4200},        {SDLK_F9, 0x4300},
      {SDLK_F10, KEY_F10},      {SDLK_F11, KEY_F11},      {SDLK_F12, KEY_F12},
  };
  // The keypad types digits with Num Lock (as text) and moves without it.
  static const Entry keypad[] = {
      {SDLK_KP_7, KEY_HOME}, {SDLK_KP_8, KEY_UP},    {SDLK_KP_9, KEY_PGUP},
      {SDLK_KP_4, KEY_LEFT}, {SDLK_KP_6, KEY_RIGHT}, {SDLK_KP_1, KEY_END},
      {SDLK_KP_2, KEY_DOWN}, {SDLK_KP_3, KEY_PGDN},  {SDLK_KP_0, KEY_INS},
      {SDLK_KP_PERIOD, KEY_DEL},
  };
  if (modifiers & KMOD_ALT) return 0;
  for (const auto& e : plain)
    if (e.sym == keycode) return e.key;
  if (!(modifiers & KMOD_NUM))
    for (const auto& e : keypad)
      if (e.sym == keycode) return e.key;
  // Ctrl with a letter types the control codes 1..26, and the host gives no text for it.
  if ((modifiers & KMOD_CTRL) && keycode >= SDLK_a && keycode <= SDLK_z)
    return static_cast<uint16_t>(keycode - SDLK_a + 1);
  return 0;
}

void convert_frame(const uint8_t* page, const uint8_t* dac, void* pixels, int pitch) {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | uint32_t{vga::to_8bit(dac[3 * i])} << 16 |
                 uint32_t{vga::to_8bit(dac[3 * i + 1])} << 8 | vga::to_8bit(dac[3 * i + 2]);
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y) {
    const uint8_t* src = page + y * MODEX_PAGE_WIDTH;
    auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < MODEX_SCREEN_WIDTH; ++x) dst[x] = colours[src[x]];
  }
}

View letterbox(int drawable_w, int drawable_h) {
  View v{0, 0, MODEX_SCREEN_WIDTH, MODEX_SCREEN_HEIGHT};
  if (drawable_w <= 0 || drawable_h <= 0) return v;
  // Integer arithmetic keeps the exact multiples exact (640 x 480 and so on).
  if (int64_t{drawable_w} * MODEX_SCREEN_HEIGHT <= int64_t{drawable_h} * MODEX_SCREEN_WIDTH) {
    v.w = drawable_w;
    v.h = std::max(1, static_cast<int>(int64_t{drawable_w} * MODEX_SCREEN_HEIGHT / MODEX_SCREEN_WIDTH));
  } else {
    v.h = drawable_h;
    v.w = std::max(1, static_cast<int>(int64_t{drawable_h} * MODEX_SCREEN_WIDTH / MODEX_SCREEN_HEIGHT));
  }
  v.x = (drawable_w - v.w) / 2;
  v.y = (drawable_h - v.h) / 2;
  return v;
}

}  // namespace host_sdl
