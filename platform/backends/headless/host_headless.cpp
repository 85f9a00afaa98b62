// The headless backend: a virtual clock that advances one frame per retrace
// and per idle input wait, a script of input steps delivered one per frame,
// the captured frames, and PNG output of them.
//
// Script files hold one step per line; words are separated by blanks and a
// line starting with # is a comment:
//   move X Y            pointer to screen position X, Y
//   press [left|right]  button down (left when not named)
//   release [left|right]
//   click [left|right]  press and release in the same frame, as a quick
//                       click or tap reaches the driver
//   key CODE            a key word: decimal, 0x hex, or a name from
//                       key_names in bios.h (enter, esc, backspace, tab, up,
//                       down, left, right, home, end, pgup, pgdn, ins, del,
//                       f1..f12), after any of the prefixes ctrl+, shift+,
//                       alt+ of the shift keys held with it; ctrl+ with a
//                       letter is its control code (ctrl+z, ctrl+shift+z)
//   type TEXT...        the rest of the line, one key per character
//   idle N              N frames without input
//   snap PATH.png       write the frame on screen as a PNG file
// and, for tests of files that change under the program:
//   rename FROM TO      rename a host file (as another program replacing it)
//   remove PATH         delete a host file
//   write PATH OFFSET HEX  put the bytes HEX (two hex digits a byte) into an
//                       existing host file from byte OFFSET (decimal), as
//                       another program that saves into it (the game) does
//   fault FAULT         set the write fault switch from here on (see
//                       dos_parse_fault: write:N:KIND or bytes:N:KIND)
#include "platform/backends/headless/host_headless.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/backends/desktop_chooser.h"
#include "platform/pc/bios.h"
#include "platform/dos/dosfile.h"
#include "platform/pc/dosmem.h"
#include "platform/host/host.h"
#include "platform/pc/modex.h"
#include "platform/pc/mouse.h"
#include "platform/pc/vga.h"

namespace headless {
namespace {

enum class Kind { move, press, release, click, key, idle, snap, rename, remove, write, fault };

struct Step {
  Kind kind;
  int a = 0, b = 0;
  std::string path = {}, other = {};
  DosFault fault = {};
};

struct State {
  std::deque<Step> script;
  uint64_t clock = 0;
  uint64_t max_frames = 0;
  uint64_t ran_out_at = 0;  // the frame at which the script was used up
  bool display = true;
  uint64_t wakeups = 0;     // waits that slept: retrace, idle input and timed input waits
  bool terminal = true;
  std::vector<std::string> messages;
  void (*callback)(const Frame&, void*) = nullptr;
  void* context = nullptr;
};

constexpr uint64_t RUN_OUT_FRAMES = 60;

State state;
Frame shown_frame;

void deliver(Step& step) {
  switch (step.kind) {
    case Kind::move: mouse_hw_move_to(step.a * 2, step.b); break;
    case Kind::press: mouse_hw_button(step.a, true); break;
    case Kind::release: mouse_hw_button(step.a, false); break;
    case Kind::click:
      mouse_hw_button(step.a, true);
      mouse_hw_button(step.a, false);
      break;
    case Kind::key: bios_kbd_push(static_cast<uint16_t>(step.a), static_cast<uint8_t>(step.b)); break;
    case Kind::snap:
      if (!write_png(step.path.c_str(), shown_frame))
        std::fprintf(stderr, "headless: cannot write %s\n", step.path.c_str());
      break;
    case Kind::rename:
      if (std::rename(step.path.c_str(), step.other.c_str()) != 0)
        std::fprintf(stderr, "headless: cannot rename %s: %s\n", step.path.c_str(), std::strerror(errno));
      break;
    case Kind::remove:
      if (std::remove(step.path.c_str()) != 0)
        std::fprintf(stderr, "headless: cannot remove %s: %s\n", step.path.c_str(), std::strerror(errno));
      break;
    case Kind::write: {
      std::fstream file(step.path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(step.a);
      file.write(step.other.data(), std::streamsize(step.other.size()));
      file.flush();
      if (!file) std::fprintf(stderr, "headless: cannot write %s\n", step.path.c_str());
      break;
    }
    case Kind::fault: dos_set_fault(step.fault); break;
    case Kind::idle: break;
  }
}

bool is_input(Kind kind) {
  return kind == Kind::move || kind == Kind::press || kind == Kind::release || kind == Kind::click ||
         kind == Kind::key;
}

// One frame of the clock; true when it delivered input.
bool tick(bool idle_wait) {
  ++state.clock;
  if (state.max_frames && state.clock >= state.max_frames) host_request_break();
  if (host_break_requested()) return false;
  if (state.script.empty()) {
    // The run ends once the program waits for input that will never come, or
    // a second after the last step for a loop that never waits.
    if (!state.ran_out_at) state.ran_out_at = state.clock;
    if (idle_wait || state.clock - state.ran_out_at >= RUN_OUT_FRAMES) host_request_break();
    return false;
  }
  Step& step = state.script.front();
  if (step.kind == Kind::idle && --step.a > 0) return false;
  Step taken = step;
  state.script.pop_front();
  deliver(taken);
  if (state.script.empty()) state.ran_out_at = state.clock;
  return is_input(taken.kind);
}

// Present is only ever called just before a retrace or an idle wait, that is
// just before the frame in which the picture shows.
void present(const uint8_t* page, const uint8_t* dac) {
  shown_frame.number = state.clock + 1;
  for (int y = 0; y < MODEX_SCREEN_HEIGHT; ++y)
    std::memcpy(&shown_frame.pixels[y * MODEX_SCREEN_WIDTH], page + y * MODEX_PAGE_WIDTH,
                MODEX_SCREEN_WIDTH);
  std::memcpy(shown_frame.dac, dac, sizeof shown_frame.dac);
  if (state.callback) state.callback(shown_frame, state.context);
}

void wait_retrace() {
  ++state.wakeups;
  tick(false);
}
void pump(bool may_wait) {
  if (!may_wait) return;
  ++state.wakeups;
  tick(true);
}
// Frames pass as they would a retrace (or, with no deadline, an idle input
// wait) at a time, in one wakeup: until a frame delivers input or the break.
// After a flip the first frame is its retrace, as every one with a deadline.
uint32_t wait_input(uint32_t frames, bool /*flipped*/) {
  ++state.wakeups;
  uint32_t passed = 0;
  while (!host_break_requested() && (frames == 0 || passed < frames)) {
    ++passed;
    if (tick(frames == 0)) break;
  }
  return passed;
}
bool open_screen() { return state.display; }

// A message box has no window to show in here; standard error is where a
// test (or a script's runner) reads what the user would have been shown.
bool show_message(const char* title, const char* text) {
  state.messages.push_back(std::string(state.display ? "[message box] " : "[message box, not shown] ") + title +
                           "\n" + text);
  if (!state.display) return false;
  std::fprintf(stderr, "[message box] %s\n%s\n", title, text);
  return true;
}

const char* screen_failure() {
  return state.display ? "" : "no display: plimedit-headless was started with --no-display";
}
bool has_terminal() { return state.terminal; }
void title_changed() { state.messages.push_back(std::string("[title] ") + host_title()); }

// Nothing to close, and no refresh clock: those slots stay null.
const HostBackend the_backend = {.present = present,
                                 .wait_retrace = wait_retrace,
                                 .pump = pump,
                                 .wait_input = wait_input,
                                 .open_screen = open_screen,
                                 .show_message = show_message,
                                 .screen_failure = screen_failure,
                                 .has_terminal = has_terminal,
                                 .choose_file = desktop_chooser::choose,
                                 .title_changed = title_changed};

void push(Step step) {
  state.script.push_back(std::move(step));
  state.ran_out_at = 0;
}

bool parse_number(const std::string& word, long* value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(word.c_str(), &end, 0);
  if (*end || errno) return false;
  *value = v;
  return true;
}

bool parse_key(std::string word, uint16_t* code, uint8_t* flags) {
  *flags = 0;
  for (bool more = true; more;) {
    more = false;
    for (const auto& p : key_prefixes) {
      size_t length = std::strlen(p.prefix);
      if (word.size() > length && word.compare(0, length, p.prefix) == 0) {
        *flags = static_cast<uint8_t>(*flags | p.flag);
        word.erase(0, length);
        more = true;
      }
    }
  }
  if ((*flags & SHIFT_CTRL) && word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') {
    *code = ctrl_key(word[0]);
    return true;
  }
  long v;
  if (parse_number(word, &v)) {
    if (v < 1 || v > 0xFFFF) return false;
    *code = static_cast<uint16_t>(v);
    return true;
  }
  for (const auto& k : key_names)
    if (word == k.name) {
      *code = k.code;
      return true;
    }
  return false;
}

// A decimal offset into a file, within what a step holds.
bool parse_offset(const std::string& text, int* at) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *at = std::atoi(text.c_str());
  return true;
}

// Two hex digits a byte, at least one byte.
bool parse_hex(const std::string& text, std::string* bytes) {
  if (text.empty() || text.size() % 2 != 0 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) bytes->push_back(char(std::stoi(text.substr(i, 2), nullptr, 16)));
  return true;
}

bool parse_button(std::istringstream& words, int* button) {
  std::string which;
  if (!(words >> which)) {
    *button = 0;
    return true;
  }
  if (which == "left") *button = 0;
  else if (which == "right") *button = 1;
  else return false;
  return true;
}

}  // namespace

void install() {
  vga::reset();
  mouse_hw_reset(true);
  bios_kbd_reset();
  dos_mem_reset();
  host_clear_break();
  state.script.clear();
  state.clock = 0;
  state.wakeups = 0;
  state.max_frames = 0;
  state.ran_out_at = 0;
  state.display = true;
  state.terminal = true;
  state.messages.clear();
  state.callback = nullptr;
  state.context = nullptr;
  std::memset(&shown_frame, 0, sizeof shown_frame);
  host_install(&the_backend);
}

const HostBackend* backend() { return &the_backend; }

void set_display(bool present) { state.display = present; }
void set_terminal(bool present) { state.terminal = present; }
void set_max_frames(uint64_t max_frames) { state.max_frames = max_frames; }
const std::vector<std::string>& messages() { return state.messages; }

void move(int screen_x, int screen_y) { push({Kind::move, screen_x, screen_y, {}}); }
void press(int button) { push({Kind::press, button, 0, {}}); }
void release(int button) { push({Kind::release, button, 0, {}}); }
void click(int button) { push({Kind::click, button, 0, {}}); }
void key(uint16_t code, uint8_t shift_flags) { push({Kind::key, code, shift_flags, {}}); }

void type(const char* text) {
  if (!text) return;
  std::vector<uint16_t> keys(std::strlen(text));
  int n = bios_keys_from_utf8(text, keys.data(), static_cast<int>(keys.size()));
  for (int i = 0; i < n; ++i) key(keys[i]);
}

void idle(int frames) {
  if (frames > 0) push({Kind::idle, frames, 0, {}});
}

void snap(const std::string& png_path) { push({Kind::snap, 0, 0, png_path}); }

bool load_script(const char* path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = std::string("cannot read ") + path;
    return false;
  }
  std::vector<Step> steps_before(state.script.begin(), state.script.end());
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = std::string(path) + ":" + std::to_string(number) + ": " + why;
    state.script.assign(steps_before.begin(), steps_before.end());
    return false;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word[0] == '#') continue;
    if (word == "move") {
      std::string x, y, rest;
      long vx, vy;
      if (!(words >> x >> y) || (words >> rest) || !parse_number(x, &vx) || !parse_number(y, &vy) ||
          vx < -32768 || vx > 32767 || vy < -32768 || vy > 32767)
        return fail("move wants X Y");
      move(static_cast<int>(vx), static_cast<int>(vy));
    } else if (word == "press" || word == "release" || word == "click") {
      int button;
      std::string rest;
      if (!parse_button(words, &button) || (words >> rest)) return fail(word + " wants left or right");
      if (word == "press") press(button);
      else if (word == "release") release(button);
      else click(button);
    } else if (word == "key") {
      std::string k, rest;
      uint16_t code;
      uint8_t flags;
      if (!(words >> k) || (words >> rest) || !parse_key(k, &code, &flags))
        return fail("key wants a code or a key name");
      key(code, flags);
    } else if (word == "type") {
      size_t at = line.find("type") + 4;
      if (at < line.size()) ++at;  // the one blank after the word
      type(line.c_str() + std::min(at, line.size()));
    } else if (word == "idle") {
      std::string n, rest;
      long v;
      if (!(words >> n) || (words >> rest) || !parse_number(n, &v) || v < 0 || v > 100000000)
        return fail("idle wants a frame count");
      idle(static_cast<int>(v));
    } else if (word == "snap") {
      std::string p, rest;
      if (!(words >> p) || (words >> rest)) return fail("snap wants one path");
      snap(p);
    } else if (word == "rename") {
      std::string from, to, rest;
      if (!(words >> from >> to) || (words >> rest)) return fail("rename wants two paths");
      push({Kind::rename, 0, 0, from, to, {}});
    } else if (word == "remove") {
      std::string p, rest;
      if (!(words >> p) || (words >> rest)) return fail("remove wants one path");
      push({Kind::remove, 0, 0, p, {}, {}});
    } else if (word == "write") {
      std::string p, offset, hex, rest, bytes;
      int at = 0;
      if (!(words >> p >> offset >> hex) || (words >> rest) || !parse_offset(offset, &at) ||
          !parse_hex(hex, &bytes))
        return fail("write wants a path, a decimal offset and hex bytes");
      push({Kind::write, at, 0, p, bytes, {}});
    } else if (word == "fault") {
      std::string text, rest;
      DosFault fault;
      if (!(words >> text) || (words >> rest) || !dos_parse_fault(text.c_str(), &fault))
        return fail("fault wants write:N:KIND or bytes:N:KIND");
      push({Kind::fault, 0, 0, {}, {}, fault});
    } else {
      return fail("unknown step '" + word + "'");
    }
  }
  return true;
}

bool script_done() { return state.script.empty(); }

uint64_t frame_count() { return state.clock; }
uint64_t wakeups() { return state.wakeups; }
const Frame& last_frame() { return shown_frame; }

void on_frame(void (*callback)(const Frame& frame, void* context), void* context) {
  state.callback = callback;
  state.context = context;
}

void frame_rgb(const Frame& frame, uint8_t* rgb) {
  for (int i = 0; i < MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT; ++i) {
    const uint8_t* c = &frame.dac[3 * frame.pixels[i]];
    rgb[3 * i] = vga::to_8bit(c[0]);
    rgb[3 * i + 1] = vga::to_8bit(c[1]);
    rgb[3 * i + 2] = vga::to_8bit(c[2]);
  }
}

bool write_png(const char* path, const Frame& frame) {
  std::vector<uint8_t> rgb(MODEX_SCREEN_WIDTH * MODEX_SCREEN_HEIGHT * 3);
  frame_rgb(frame, rgb.data());
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = MODEX_SCREEN_WIDTH;
  image.height = MODEX_SCREEN_HEIGHT;
  image.format = PNG_FORMAT_RGB;
  int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace headless
