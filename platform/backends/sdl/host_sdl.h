// The SDL2 backend: the emulated screen in a desktop window, with the host's
// mouse and keyboard fed to the driver and the type-ahead buffer.
//
//   [x] the screen in a resizable window, letterboxed, or fullscreen (Alt+Enter)
//   [x] the host's mouse and keyboard; typed text in code page 437
//   [x] retraces at the display's vsync, or a timer at its rate
//   [x] only what changed is sent: changed rectangles through the window
//       surface, or whole changed frames through a texture (the fallback)
//   [x] a refresh clock: drawing shows between polls, once per refresh
//   [x] the break request when the window is closed
//   [x] the window's icon, when the program gives one
//   [x] a message box, for a program started with no terminal
//   [x] the desktop's file chooser (zenity, else kdialog: desktop_chooser.h)
//   [x] the window's title follows host_title() while the window is open
//   [x] why there is no screen: no display named, or SDL's own reason
//   [ ] captured frames or scripted input (the headless backend has them)
//   [ ] a run without a display: the graphics mode is then refused
//
// The window (titled host_title(), else "PLIM Save Game Editor") opens when the mode is set and closes
// at BIOS mode 3. It starts at the largest integer scale of 320 x 240 that
// fits comfortably on the desktop, can be resized (the picture is letterboxed
// and scaled nearest-neighbour) and Alt+Enter toggles fullscreen. The
// desktop's cursor is hidden over it from the first frame on, since the
// program draws its own.
// Closing it raises the break request.
//
// Only what changed since the last shown frame is sent to the display, through
// the window surface; PLIM_PRESENT=texture sends every changed frame whole
// through a renderer instead (the path taken anyway where there is no window
// surface). PLIM_FRAME_LOG=FILE appends a line "NANOSECONDS PIXELS" for every
// frame sent (wall clock since the epoch; pixels sent), for benchmarks.
#pragma once
#include <cstdint>

struct HostBackend;

namespace host_sdl {

void install();                  // host_install of this backend
const HostBackend* backend();

// The icon of every window opened from now on: width x height pixels, rows
// top to bottom, each 0xAARRGGBB. The pixels are read, never copied, so they
// must outlive the program's windows (the program's is built into it).
void set_icon(const uint32_t* argb, int width, int height);

// Frames sent to the window since the process started (not the repaints for
// expose, resize and the full-screen switch); for tests.
uint64_t presents();

// The PC key of a key press that types no text (Enter, Esc, Backspace, Tab,
// the cursor block, F1..F12, Ctrl with a letter, the keypad without Num Lock),
// or 0 when the press gives no key of its own. keycode and modifiers are
// SDL's SDL_Keycode and SDL_Keymod values.
uint16_t key_for_press(int32_t keycode, uint16_t modifiers);
// The BIOS's shift flags (bios.h's SHIFT_*) of SDL's modifiers, that come with
// every key pushed: Ctrl+Shift+Z and Ctrl+Z give the same key, and the flags
// tell them apart.
uint8_t shift_flags_of(uint16_t modifiers);

// Where the 320 x 240 picture lies in a drawable of the given size: as large
// as fits with its shape kept, centred, with black bars on the other sides.
struct View {
  int x, y, w, h;
};
View letterbox(int drawable_w, int drawable_h);

// The 320 x 240 top-left of a page through the 6-bit DAC into 32-bit ARGB
// rows, pitch bytes apart: what each refresh of the window does.
void convert_frame(const uint8_t* page, const uint8_t* dac, void* pixels, int pitch);

}  // namespace host_sdl
