// The SDL2 backend. A frame is shown only where it differs from the last
// shown one: the changed rectangles are converted through the DAC, scaled
// into the window surface and sent alone, so a blinking cursor or a moving
// pointer costs little whatever the window's size. Where the window surface
// cannot be had (or PLIM_PRESENT=texture asks for it), the whole frame goes
// through a streaming texture and the renderer instead. The retrace is the
// display's vsync where a renderer has it, else a timer at the display's
// rate. An idle input wait sleeps in SDL_WaitEventTimeout for one refresh,
// and for four once a tenth of a second has passed with nothing arriving; a
// loop with a deadline (a blink) or none sleeps there until input or the
// deadline, waking a few times a second at most to look at the break request.
#include "platform/backends/sdl/host_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/backends/desktop_chooser.h"
#include "platform/backends/frame_diff.h"
#include "platform/host/host.h"
#include "platform/backends/host_keys.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"
#include "platform/backends/sdl/x11_close.h"

namespace host_sdl {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int W = MODEX_SCREEN_WIDTH;
constexpr int H = MODEX_SCREEN_HEIGHT;
// About a tenth of a second of idle polls, then four refreshes a wait.
constexpr int IDLE_WAITS_BEFORE_LONGER = 6;
constexpr int LONGER_WAIT_REFRESHES = 4;
constexpr auto QUEUE_STILL_EMPTY = std::chrono::milliseconds(1);
// The longest single sleep of an input wait: a signal does not end SDL's
// wait, so the break request it raises is seen within this.
constexpr int LONGEST_SLEEP_MS = 250;

struct Window {
  SDL_Window* window = nullptr;
  // The window surface path.
  SDL_Surface* surface = nullptr;   // as last fetched; SDL replaces it on a resize
  int surface_w = 0, surface_h = 0;
  bool painted = false;             // the window holds the shown frame, bars too
  bool finished = false;            // its minimum size set and the host's pointer hidden
  uint32_t colours[256] = {};       // the shown DAC in the surface's pixel format
  View view{0, 0, W, H};
  std::vector<int> source_x, source_y;   // the screen pixel under each view column and row
  // The texture path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  bool vsync = false;

  frame_diff::LastShown shown;
  bool fullscreen = false;
  Clock::duration period = std::chrono::microseconds(16667);
  Clock::time_point last_refresh{};   // the last present call, whether or not it sent anything
  Clock::time_point last_retrace{};
  bool presented_since_retrace = false;
  int idle_waits = 0;   // input waits in a row that ended with nothing arriving
  Clock::time_point queue_seen_empty{};   // when the pump at a retrace last found no input
  FILE* frame_log = nullptr;
};

Window win;
uint64_t present_counter = 0;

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

int ceil_div(int a, int b) { return (a + b - 1) / b; }

void map_colours() {
  const uint8_t* dac = win.shown.dac();
  for (int i = 0; i < 256; ++i)
    win.colours[i] = SDL_MapRGB(win.surface->format, vga::to_8bit(dac[3 * i]),
                                vga::to_8bit(dac[3 * i + 1]), vga::to_8bit(dac[3 * i + 2]));
}

// Takes the window surface as SDL has it now; true when it changed (a resize
// or the first fetch), and then the view and its pixel maps are new.
bool fetch_surface() {
  SDL_Surface* s = SDL_GetWindowSurface(win.window);
  // An empty surface has no view to draw in (the letterbox of nothing is 320 x 240).
  if (!s || s->w <= 0 || s->h <= 0) {
    win.surface = nullptr;
    return false;
  }
  if (s == win.surface && s->w == win.surface_w && s->h == win.surface_h) return false;
  win.surface = s;
  win.surface_w = s->w;
  win.surface_h = s->h;
  win.view = letterbox(s->w, s->h);
  win.source_x.resize(static_cast<size_t>(win.view.w));
  win.source_y.resize(static_cast<size_t>(win.view.h));
  for (int d = 0; d < win.view.w; ++d) win.source_x[d] = d * W / win.view.w;
  for (int d = 0; d < win.view.h; ++d) win.source_y[d] = d * H / win.view.h;
  return true;
}

// Scales one rectangle of the shown frame into the surface; *out is the part
// of the window it covers. A view row that repeats the one above is copied.
template <typename Pixel>
void draw_rect(const frame_diff::Rect& r, SDL_Rect* out) {
  const View& v = win.view;
  int x0 = ceil_div(r.x * v.w, W), x1 = ceil_div((r.x + r.w) * v.w, W);
  int y0 = ceil_div(r.y * v.h, H), y1 = ceil_div((r.y + r.h) * v.h, H);
  *out = {v.x + x0, v.y + y0, x1 - x0, y1 - y0};
  auto* base = static_cast<uint8_t*>(win.surface->pixels);
  const uint8_t* shown = win.shown.pixels();
  const Pixel* above = nullptr;
  int above_source = -1;
  for (int y = y0; y < y1; ++y) {
    auto* row = reinterpret_cast<Pixel*>(base + static_cast<size_t>(v.y + y) * win.surface->pitch) + v.x;
    int source = win.source_y[y];
    if (source == above_source) {
      std::memcpy(row + x0, above + x0, sizeof(Pixel) * static_cast<size_t>(x1 - x0));
    } else {
      const uint8_t* src = shown + source * W;
      for (int x = x0; x < x1; ++x) row[x] = static_cast<Pixel>(win.colours[src[win.source_x[x]]]);
    }
    above = row;
    above_source = source;
  }
}

// False when the surface could not be drawn in.
bool draw_rects(const frame_diff::Rect* rects, int count, SDL_Rect* out) {
  if (SDL_MUSTLOCK(win.surface) && SDL_LockSurface(win.surface) != 0) return false;
  for (int i = 0; i < count; ++i) {
    if (win.surface->format->BytesPerPixel == 4) draw_rect<uint32_t>(rects[i], &out[i]);
    else draw_rect<uint16_t>(rects[i], &out[i]);
  }
  if (SDL_MUSTLOCK(win.surface)) SDL_UnlockSurface(win.surface);
  return true;
}

// The whole window from the shown frame: bars and view. For expose, resize
// and the full-screen switch, and whenever the surface was replaced. Where it
// fails the window is left marked unpainted, so that the next frame is sent
// whole rather than as changes to a picture the window never got.
void repaint_surface() {
  fetch_surface();
  win.painted = false;
  if (!win.surface) return;
  SDL_FillRect(win.surface, nullptr, SDL_MapRGB(win.surface->format, 0, 0, 0));
  bool drawn = true;
  if (win.shown.valid()) {
    map_colours();
    const frame_diff::Rect all{0, 0, W, H};
    SDL_Rect covered;
    drawn = draw_rects(&all, 1, &covered);
  }
  win.painted = drawn && SDL_UpdateWindowSurface(win.window) == 0;
}

void repaint_whole() {
  if (win.texture) render_texture();
  else if (win.window) repaint_surface();
}

void log_frame(long pixels) {
  if (!win.frame_log) return;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(win.frame_log, "%lld %ld\n", static_cast<long long>(ns.count()), pixels);
  std::fflush(win.frame_log);
}

void present_texture(const uint8_t* page, const uint8_t* dac) {
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(win.texture, nullptr, &pixels, &pitch) != 0) return;
  convert_frame(page, dac, pixels, pitch);
  SDL_UnlockTexture(win.texture);
  render_texture();
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(win.renderer, &w, &h);
  log_frame(long{w} * h);
}

void present_surface(const frame_diff::Change& change) {
  if (!win.painted || fetch_surface() || !win.surface) {
    repaint_surface();
    log_frame(win.surface ? long{win.surface->w} * win.surface->h : 0);
    return;
  }
  const frame_diff::Rect all{0, 0, W, H};
  if (change.whole) map_colours();
  const frame_diff::Rect* rects = change.whole ? &all : change.rects;
  int count = change.whole ? 1 : change.count;
  SDL_Rect out[frame_diff::MAX_RECTS] = {};
  // A surface that SDL has just let go (a resize not yet seen) takes it whole.
  if (!draw_rects(rects, count, out) || SDL_UpdateWindowSurfaceRects(win.window, out, count) != 0)
    repaint_surface();
  long pixels = 0;
  for (int i = 0; i < count; ++i) pixels += long{out[i].w} * out[i].h;
  log_frame(pixels);
}

void present(const uint8_t* page, const uint8_t* dac) {
  if (!win.window) return;
  win.last_refresh = Clock::now();
  frame_diff::Change change = win.shown.update(page, dac);
  // A window that missed a frame is repainted even when this one is the same.
  if (!change.any() && (win.texture || win.painted)) return;
  if (win.texture) present_texture(page, dac);
  else present_surface(change);
  // What the first frame does not need waits for it: each is a round trip
  // to the display, together a millisecond or more of the start.
  if (!win.finished) {
    win.finished = true;
    SDL_SetWindowMinimumSize(win.window, W / 2, H / 2);
    SDL_ShowCursor(SDL_DISABLE);
  }
  ++present_counter;
  win.presented_since_retrace = true;
  win.idle_waits = 0;
}

bool refresh_due() { return win.window && Clock::now() - win.last_refresh >= win.period; }

// --- input ---

void move_pointer(int window_x, int window_y) {
  // Window coordinates are in screen points; the view is in drawable pixels.
  int ww = 0, wh = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(win.window, &ww, &wh);
  if (win.renderer) SDL_GetRendererOutputSize(win.renderer, &dw, &dh);
  else SDL_GetWindowSizeInPixels(win.window, &dw, &dh);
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
        repaint_whole();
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
      if (uint16_t key = key_for_press(sym, mod)) bios_kbd_push(key, shift_flags_of(mod));
      break;
    }
    case SDL_TEXTINPUT: {
      uint16_t keys[SDL_TEXTINPUTEVENT_TEXT_SIZE];
      int n = bios_keys_from_utf8(e.text.text, keys, SDL_TEXTINPUTEVENT_TEXT_SIZE);
      for (int i = 0; i < n; ++i) bios_kbd_push(keys[i], shift_flags_of(uint16_t(SDL_GetModState())));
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
    // A poll right after a retrace finds the queue as the retrace's pump just
    // left it; what comes in meanwhile is delivered at the next poll.
    if (Clock::now() - win.queue_seen_empty >= QUEUE_STILL_EMPTY) drain_events();
    win.idle_waits = 0;
    return;
  }
  // Nothing pending and nothing flipped since the last poll: sleep until input
  // arrives or one refresh has passed. The wait looks at the queue first.
  // A loop that has waited so many times in a row, with nothing arriving and
  // nothing shown, waits for input alone: its waits may then be longer, since
  // input still ends them at once, and each wakeup costs the host a pump.
  int refreshes = win.idle_waits >= IDLE_WAITS_BEFORE_LONGER ? LONGER_WAIT_REFRESHES : 1;
  int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(win.period * refreshes).count());
  SDL_Event e;
  if (SDL_WaitEventTimeout(&e, std::max(ms, 1))) {
    handle(e);
    drain_events();
    win.idle_waits = 0;
  } else {
    ++win.idle_waits;
  }
}

void wait_retrace() {
  Clock::time_point now = Clock::now();
  // A vsync present has already waited for the retrace, unless the driver
  // returned at once (some do while the window is hidden): then pace by timer.
  bool waited = win.vsync && win.presented_since_retrace &&
                now - win.last_retrace >= win.period / 2;
  Clock::time_point retrace = now;
  if (!waited && !host_break_requested()) {
    // The first retrace after now on the grid of refreshes, as a CRT's beam
    // would give it: a pass that took longer than a refresh waits for the next.
    retrace = win.last_retrace + ((now - win.last_retrace) / win.period + 1) * win.period;
    // A plain sleep: the program takes no input before the retrace anyway, and
    // one pump of the host's queue after it delivers what came meanwhile.
    std::this_thread::sleep_until(retrace);
  }
  if (win.window) win.queue_seen_empty = drain_events() ? Clock::time_point{} : Clock::now();
  win.last_retrace = waited || host_break_requested() ? Clock::now() : retrace;
  win.presented_since_retrace = false;
  win.idle_waits = 0;
}

uint32_t wait_input(uint32_t refreshes, bool flipped) {
  if (!win.window) {
    std::this_thread::sleep_for(win.period);
    return refreshes ? 1 : 0;
  }
  Clock::time_point now = Clock::now();
  // A vsync present has already waited for a flip's retrace (see wait_retrace).
  uint64_t retraced = 0;
  if (flipped && win.vsync && win.presented_since_retrace && now - win.last_retrace >= win.period / 2) {
    win.last_retrace = now;
    retraced = 1;
  }
  // On the grid of refreshes, as wait_retrace keeps it: the deadline is the
  // refreshes-th retrace from now, and the retraces that passed are those
  // the wait slept across. A flip's retrace is the next one; input before it
  // ends the wait there, after a plain sleep to it, as a retrace would.
  const Clock::time_point grid = win.last_retrace;
  auto refreshes_at = [&](Clock::time_point t) { return t > grid ? uint64_t((t - grid) / win.period) : 0; };
  const uint64_t from = refreshes_at(now);
  const Clock::time_point flip = grid + win.period * (from + 1);
  const Clock::time_point deadline = grid + win.period * (from + refreshes - retraced);
  const bool hold_to_flip = flipped && !retraced;
  for (;;) {
    if (host_break_requested()) break;
    now = Clock::now();
    if (refreshes && now >= deadline) break;
    int ms = LONGEST_SLEEP_MS;
    if (refreshes) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      ms = static_cast<int>(std::clamp<long long>(left, 1, LONGEST_SLEEP_MS));
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
      handle(e);
      drain_events();
      if (hold_to_flip && Clock::now() < flip) {
        std::this_thread::sleep_until(flip);
        drain_events();
      }
      break;
    }
  }
  const uint64_t at = refreshes_at(Clock::now());
  uint64_t passed = at - from + retraced;
  if (refreshes) passed = std::min<uint64_t>(passed, refreshes);
  if (flipped) passed = std::max<uint64_t>(passed, 1);
  win.last_retrace = grid + win.period * std::max(at, hold_to_flip ? from + 1 : from);
  win.queue_seen_empty = Clock::now();
  win.presented_since_retrace = false;
  win.idle_waits = 0;
  return static_cast<uint32_t>(passed);
}

void close_screen() {
  // SDL's last event wait may have sent the window a wakeup that the server
  // carries out only once the window is gone (x11_close.h).
  x11_close::closing(win.window);
  if (win.texture) SDL_DestroyTexture(win.texture);
  if (win.renderer) SDL_DestroyRenderer(win.renderer);
  if (win.window) SDL_DestroyWindow(win.window);
  if (win.frame_log) std::fclose(win.frame_log);
  win = Window{};
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  x11_close::disarm();
}

bool wants_texture() {
  const char* choice = std::getenv("PLIM_PRESENT");
  return choice && !std::strcmp(choice, "texture");
}

const char* window_title() { return *host_title() ? host_title() : "PLIM Save Game Editor"; }

struct Icon {
  const uint32_t* argb = nullptr;
  int width = 0, height = 0;
} icon;

SDL_Window* create_window(int scale) {
  SDL_Window* window = SDL_CreateWindow(window_title(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        W * scale, H * scale, SDL_WINDOW_RESIZABLE);
  if (window && icon.argb) {
    // SDL copies the pixels into the window's property; the surface only lends them.
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(icon.argb), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture) {
      SDL_SetWindowIcon(window, picture);
      SDL_FreeSurface(picture);
    }
  }
  return window;
}

// The window surface, in a pixel format the drawing writes (2 or 4 bytes).
bool take_surface() {
  fetch_surface();
  int bytes = win.surface ? win.surface->format->BytesPerPixel : 0;
  return bytes == 2 || bytes == 4;
}

bool create_texture() {
  win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
  if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
  if (!win.renderer) return false;
  win.texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_ARGB8888,
                                  SDL_TEXTUREACCESS_STREAMING, W, H);
  if (!win.texture) return false;
  SDL_RendererInfo info;
  win.vsync = SDL_GetRendererInfo(win.renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
  return true;
}

// Why the screen could not be opened, for the player.
std::string screen_failure_text;

// "DISPLAY=:0 could not be opened", for a display named but not reached.
std::string named_display_text() {
  std::string named;
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) named += (named.empty() ? "" : " nor ") + std::string(name) + "=" + value;
  }
  return named + " could not be opened";
}

void note_screen_failure(bool display_named, const char* sdl_error) {
  screen_failure_text = display_named ? std::string("no display: ") + (sdl_error && *sdl_error ? sdl_error : "SDL gave no reason")
                                      : "no display: DISPLAY and WAYLAND_DISPLAY are unset";
}

const char* screen_failure() { return screen_failure_text.c_str(); }

bool open_screen() {
  if (win.window) return true;
  // Our own SIGINT and SIGTERM handlers raise the break; SDL must not replace them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // The window surface in the display's own memory, so that only the
  // rectangles pushed travel to the display (no GL behind it).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool display_named = desktop_chooser::display_named();
  x11_close::arm();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    note_screen_failure(display_named, SDL_GetError());
    x11_close::disarm();
    return false;
  }
  // With no display SDL falls back to drivers that show nothing; for the
  // program that is no screen at all.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
      !std::strcmp(driver, "evdev")) {
    note_screen_failure(display_named, named_display_text().c_str());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    x11_close::disarm();
    return false;
  }

  int scale = 1;
  SDL_DisplayMode desktop;
  double refresh = 60;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    // Leave room for panels and the window's frame.
    scale = std::max(1, std::min(desktop.w * 9 / 10 / W, desktop.h * 85 / 100 / H));
    if (desktop.refresh_rate >= 30 && desktop.refresh_rate <= 360) refresh = desktop.refresh_rate;
  }
  win.period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / refresh));

  win.window = create_window(scale);
  bool ready = false;
  if (win.window && !wants_texture()) {
    ready = take_surface();
    // A surface once taken bars the renderer from the window: start afresh.
    if (!ready && win.surface) {
      SDL_DestroyWindow(win.window);
      win.window = create_window(scale);
      win.surface = nullptr;
    }
  }
  if (win.window && !ready) ready = create_texture();
  if (!ready) {
    note_screen_failure(display_named, SDL_GetError());
    close_screen();
    return false;
  }
  SDL_StartTextInput();
  if (const char* log = std::getenv("PLIM_FRAME_LOG")) win.frame_log = std::fopen(log, "a");
  win.last_retrace = win.last_refresh = Clock::now();
  // The surface is painted whole by the first frame, which the mode set has
  // already asked for; painting it black first would only delay that frame.
  if (win.texture) render_texture();
  return true;
}

void title_changed() {
  if (win.window) SDL_SetWindowTitle(win.window, window_title());
}

// SDL shows it without a window of ours and without SDL_Init; it fails where
// there is no display.
bool show_message(const char* title, const char* text) {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title, text, win.window) == 0;
}

const HostBackend the_backend = {
    .present = present,
    .wait_retrace = wait_retrace,
    .pump = pump,
    .wait_input = wait_input,
    .open_screen = open_screen,
    .close_screen = close_screen,
    .refresh_due = refresh_due,
    .show_message = show_message,
    .screen_failure = screen_failure,
    .choose_file = desktop_chooser::choose,
    .title_changed = title_changed,
};

}  // namespace

void install() { host_install(&the_backend); }
void set_icon(const uint32_t* argb, int width, int height) { icon = {argb, width, height}; }
const HostBackend* backend() { return &the_backend; }
uint64_t presents() { return present_counter; }

uint8_t shift_flags_of(uint16_t mod) {
  return static_cast<uint8_t>(((mod & KMOD_RSHIFT) ? SHIFT_RIGHT : 0) | ((mod & KMOD_LSHIFT) ? SHIFT_LEFT : 0) |
                              ((mod & KMOD_CTRL) ? SHIFT_CTRL : 0) | ((mod & KMOD_ALT) ? SHIFT_ALT : 0));
}

uint16_t key_for_press(int32_t keycode, uint16_t modifiers) {
  return host_keys::for_press(host_keys::Naming::SDL, SDL_GetKeyName(keycode),
                              {.alt = (modifiers & KMOD_ALT) != 0,
                               .ctrl = (modifiers & KMOD_CTRL) != 0,
                               .num_lock = (modifiers & KMOD_NUM) != 0});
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
