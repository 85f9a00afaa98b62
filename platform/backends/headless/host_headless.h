// The headless backend: no window, a scripted queue of input on a virtual
// clock, and every shown frame captured. The same script always gives the
// same frames and the same file bytes.
//
//   [x] every frame the screen shows, captured; PNG of it on request
//   [x] mouse and keys from a script (or a script file), one step per frame
//   [x] a virtual clock: a frame per retrace wait and per idle input wait
//   [x] the break request when the script is used up or a frame cap is reached
//   [x] "no display": the graphics mode can be refused
//   [x] message boxes, written to standard error ("[message box] TITLE", then
//       the text); refused with no display; every call kept (messages())
//   [x] the window's titles, as set, kept (messages())
//   [x] the desktop's file chooser (desktop_chooser.h), for tests with stand-ins
//   [x] "no terminal": a run as from a desktop menu can be asked for
//   [ ] a window, or any real display
//   [ ] a refresh clock: drawing between polls shows at the next retrace or idle wait
//   [ ] real time: nothing ever sleeps
//
// Time passes in frames. A frame passes at every retrace wait, and at every
// idle input wait (a poll with nothing pending and no flip since the last
// poll); a timed input wait passes frames until one delivers input or its
// deadline, each as a retrace (with no deadline, each as an idle input wait). At most one script step is delivered per frame, in order. When the
// script is used up, the next idle wait raises the break request (a quit), or
// the 60th frame after the last step if the program never waits; so a
// scripted run always ends. A frame is captured whenever what the screen
// shows changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostBackend;

namespace headless {

struct Frame {
  uint64_t number;             // the frame (1-based) at which this picture was shown
  uint8_t pixels[320 * 240];   // colour indices of the display page
  uint8_t dac[768];            // 6-bit DAC at the time
};

// Installs the headless backend and puts the whole machine in its power-on
// state: VGA, mouse (present), keyboard, DOS memory pool, break flag, script,
// display present, no frame cap.
void install();
const HostBackend* backend();   // the backend itself, for host_install

// Configuration, after install(). Without a display, open_screen fails and so
// does modex_set_mode. After max_frames frames (0: no cap) the break is raised.
void set_display(bool present);
void set_terminal(bool present);   // whether someone reads standard error; present at install
void set_max_frames(uint64_t max_frames);

// The message boxes asked for and the window titles set, in order, one
// entry each: "[message box] TITLE\nTEXT" (", not shown" after "box" when
// refused for want of a display) or "[title] TITLE".
const std::vector<std::string>& messages();

// Script steps. Screen coordinates are converted to driver coordinates (x * 2).
void move(int screen_x, int screen_y);
void press(int button = 0);     // 0 left, 1 right
void release(int button = 0);
void click(int button = 0);     // press and release in one frame
void key(uint16_t code, uint8_t shift_flags = 0);   // shift_flags as bios.h's SHIFT_*
void type(const char* text);    // UTF-8; one key step per character, in code page 437
void idle(int frames);          // frames with no input
void snap(const std::string& png_path);  // write the shown frame as PNG when reached
// Loads a text script: one step per line (see host_headless.cpp for the words).
bool load_script(const char* path, std::string* error);
bool script_done();

uint64_t frame_count();        // frames passed on the virtual clock
// Times the host would have woken the program: each retrace wait, idle input
// wait and timed input wait (however many frames it spans) counts once.
uint64_t wakeups();
const Frame& last_frame();     // the frame most recently shown
// Called for every frame shown.
void on_frame(void (*callback)(const Frame& frame, void* context), void* context);

// 320 x 240 RGB of a frame through its DAC (6-bit values scaled to 8-bit).
void frame_rgb(const Frame& frame, uint8_t* rgb);
bool write_png(const char* path, const Frame& frame);

}  // namespace headless
