// The web backend. The program's waits (a retrace, an idle input wait) are
// time it owes: the backend sleeps it out, suspending the program through
// Asyncify and resuming it from the page's event loop when the time has
// passed or input comes, before the program next shows something (so each
// change appears at its own time), or once it is a second ahead. A loop
// that waits a refresh at a time with nothing to show (an edit box between
// two blinks) so wakes the page a few times a second, not sixty, and a loop
// that keeps busy still hands the page its event loop every tenth of a
// second: the page never freezes. A timer, not the page's animation frames,
// paces it: each of those makes the browser render a frame, even of nothing.
// Input waits in the page's queue (web/page.js) until a pump drains it, so the
// program sees input only where it polls, as on DOS. A frame is compared with
// the last one shown and only the changed rectangles are put into the canvas.
#include "platform/backends/web/host_web.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/pc/bios.h"
#include "platform/backends/frame_diff.h"
#include "platform/host/host.h"
#include "platform/backends/host_keys.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"

// The page's side of each call; Module.plim is set up by web/page.js.
EM_JS(void, plim_js_open, (), { if (Module.plim) Module.plim.open(); });
EM_JS(void, plim_js_close, (), { if (Module.plim) Module.plim.close(); });
EM_JS(void, plim_js_ended, (int status), { if (Module.plim) Module.plim.ended(status); });
EM_JS(void, plim_js_title, (const char* title), { if (Module.plim) Module.plim.title(UTF8ToString(title)); });
EM_JS(void, plim_js_present, (const uint8_t* rgba, int x, int y, int w, int h), {
  if (Module.plim) Module.plim.present(HEAPU8, rgba, x, y, w, h);
});
// Takes the next queued event into out[0..3] (kind and three numbers) and its
// key name into name; 0 when the queue is empty.
EM_JS(int, plim_js_next_event, (int32_t* out, char* name, int name_size), {
  const e = Module.plim && Module.plim.nextEvent();
  if (!e) return 0;
  HEAP32[out >> 2] = e.kind;
  HEAP32[(out >> 2) + 1] = e.a;
  HEAP32[(out >> 2) + 2] = e.b;
  HEAP32[(out >> 2) + 3] = e.c;
  stringToUTF8(e.name, name, name_size);
  return 1;
});
// Resolves when input is queued or ms have passed.
EM_ASYNC_JS(void, plim_js_wait_input, (int ms), { if (Module.plim) await Module.plim.waitInput(ms); });

namespace host_web {
namespace {

constexpr int W = MODEX_SCREEN_WIDTH;
constexpr int H = MODEX_SCREEN_HEIGHT;
constexpr double PERIOD_MS = 1000.0 / 60;
// About a tenth of a second of idle polls, then four refreshes a wait.
constexpr int IDLE_WAITS_BEFORE_LONGER = 6;
constexpr int LONGER_WAIT_REFRESHES = 4;
// How far the program may run ahead of the clock through waits in which it
// shows nothing and no input comes, before it sleeps the time out: what it
// does meanwhile shows nowhere, and input ends the sleep at once.
constexpr double LONGEST_AHEAD_MS = 1000;
// A program that has not slept for this long yields once at its next wait or
// poll, so that the page stays responsive through any loop.
constexpr double LONGEST_WITHOUT_YIELD_MS = 100;

// The page's event kinds (web/page.js: EVENT).
enum EventKind : int32_t {
  EVENT_NONE = 0,
  EVENT_POINTER = 1,   // x, y across the canvas's picture, in POINTER_ONE parts
  EVENT_BUTTON = 2,    // button (0 left, 1 right), down
  EVENT_KEY = 3,       // modifiers bits (1 alt, 2 ctrl, 4 num lock); name
  EVENT_BREAK = 4,
};
constexpr double POINTER_ONE = 1 << 20;
constexpr int32_t MOD_ALT = 1, MOD_CTRL = 2, MOD_NUM_LOCK = 4;

struct State {
  bool open = false;
  bool painted = false;
  frame_diff::LastShown shown;
  uint32_t rgba[W * H] = {};
  double last_refresh = 0;
  double last_yield = 0;
  double due = 0;   // when the waits the program owes are over
  int idle_waits = 0;
};

State* state = nullptr;

bool sleep_out(bool yield_anyway);

void convert(const frame_diff::Rect& r) {
  const uint8_t* dac = state->shown.dac();
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)   // little-endian RGBA bytes, as ImageData holds them
    colours[i] = 0xFF000000u | uint32_t{vga::to_8bit(dac[3 * i + 2])} << 16 |
                 uint32_t{vga::to_8bit(dac[3 * i + 1])} << 8 | vga::to_8bit(dac[3 * i]);
  const uint8_t* pixels = state->shown.pixels();
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) state->rgba[y * W + x] = colours[pixels[y * W + x]];
}

void present(const uint8_t* page, const uint8_t* dac) {
  if (!state->open) return;
  frame_diff::Change change = state->shown.update(page, dac);
  if (!change.any() && state->painted) {
    state->last_refresh = emscripten_get_now();
    return;
  }
  // What the program drew shows at its own time: the waits it owes come first.
  if (state->due > emscripten_get_now()) sleep_out(false);
  state->last_refresh = emscripten_get_now();
  const frame_diff::Rect all{0, 0, W, H};
  bool whole = change.whole || !state->painted;
  const frame_diff::Rect* rects = whole ? &all : change.rects;
  int count = whole ? 1 : change.count;
  for (int i = 0; i < count; ++i) {
    convert(rects[i]);
    plim_js_present(reinterpret_cast<const uint8_t*>(state->rgba), rects[i].x, rects[i].y, rects[i].w,
                    rects[i].h);
  }
  state->painted = true;
  state->idle_waits = 0;
}

// Never while the program owes time: a present from host_screen_changed then
// never sleeps, which the build counts on (web/asyncify_remove.txt).
bool refresh_due() {
  double now = emscripten_get_now();
  return state->open && now - state->last_refresh >= PERIOD_MS && state->due <= now;
}

void deliver(const int32_t* e, const char* name) {
  switch (e[0]) {
    case EVENT_POINTER: mouse_hw_move_fraction(e[1] / POINTER_ONE, e[2] / POINTER_ONE); break;
    case EVENT_BUTTON: mouse_hw_button(e[1], e[2] != 0); break;
    case EVENT_KEY: {
      host_keys::Modifiers mods{.alt = (e[1] & MOD_ALT) != 0, .ctrl = (e[1] & MOD_CTRL) != 0,
                                .num_lock = (e[1] & MOD_NUM_LOCK) != 0};
      if (uint16_t key = host_keys::for_press(host_keys::Naming::DOM, name, mods)) {
        bios_kbd_push(key);
        break;
      }
      // A key that types one character gives it as text, as SDL's text input does.
      if (mods.alt || mods.ctrl) break;
      uint16_t keys[8];
      int n = bios_keys_from_utf8(name, keys, 8);
      if (n == 1) bios_kbd_push(keys[0]);
      break;
    }
    case EVENT_BREAK: host_request_break(); break;
    default: break;
  }
}

bool drain_events() {
  bool any = false;
  int32_t e[4];
  char name[32];
  while (plim_js_next_event(e, name, sizeof name)) {
    deliver(e, name);
    any = true;
  }
  return any;
}

void yielded() { state->last_yield = emscripten_get_now(); }

// Sleeps until the time owed has passed or input comes (with nothing owed,
// only when asked to yield anyway); true when input came. Input ends the
// sleep at once, and the rest of the time owed is let go.
bool sleep_out(bool yield_anyway) {
  double now = emscripten_get_now();
  if ((state->due > now || yield_anyway) && !host_break_requested()) {
    plim_js_wait_input(static_cast<int>(std::ceil(std::max(0.0, state->due - now))));
    yielded();
  }
  state->due = emscripten_get_now();
  return drain_events();
}

// Owes ms more of waiting, and sleeps the time owed out once the program is
// far enough ahead of the clock, or has kept the page too long: a loop slower
// than its waits never gets ahead. True when input came.
bool wait_for(double ms) {
  double now = emscripten_get_now();
  state->due = std::max(state->due, now) + ms;
  if (state->due - now >= LONGEST_AHEAD_MS || now - state->last_yield >= LONGEST_WITHOUT_YIELD_MS)
    return sleep_out(true);
  return false;   // no input can have come: the page has not run since the last drain
}

void pump(bool may_wait) {
  if (!may_wait || host_break_requested()) {
    if (emscripten_get_now() - state->last_yield >= LONGEST_WITHOUT_YIELD_MS) {
      emscripten_sleep(0);
      yielded();
    }
    drain_events();
    state->idle_waits = 0;
    return;
  }
  // Nothing pending and nothing flipped since the last poll: a wait of one
  // refresh; after a run of such waits with nothing arriving, four.
  int refreshes = state->idle_waits >= IDLE_WAITS_BEFORE_LONGER ? LONGER_WAIT_REFRESHES : 1;
  if (wait_for(PERIOD_MS * refreshes)) state->idle_waits = 0;
  else ++state->idle_waits;
}

void wait_retrace() {
  if (host_break_requested()) drain_events();
  else wait_for(PERIOD_MS);
  state->idle_waits = 0;
}

bool open_screen() {
  if (state->open) return true;
  state->open = true;
  state->painted = false;
  state->shown.forget();
  state->last_refresh = state->last_yield = state->due = emscripten_get_now();
  plim_js_title(*host_title() ? host_title() : "PLIM Save Game Editor");
  plim_js_open();
  return true;
}

void close_screen() {
  if (!state->open) return;
  state->open = false;
  plim_js_close();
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

void install() {
  if (!state) state = new State();
  host_install(&the_backend);
}
const HostBackend* backend() { return &the_backend; }
void program_ended(int status) { plim_js_ended(status); }

}  // namespace host_web
