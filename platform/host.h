// The host side of the emulated PC: one small interface that a backend fills,
// and the calls with which the emulated hardware reaches it.
//
// Two backends exist: SDL2 (a real window) and headless (tests and scripted
// runs). The rest of platform/ calls the backend at three points:
//   * present: whenever what the screen would show has changed, at most once
//     per refresh, as a CRT would pick it up;
//   * wait_retrace: from modex_set_display_page and from waiting DAC loads;
//   * pump: from the keyboard poll, delivering pending input to the mouse
//     driver and the type-ahead buffer.
#pragma once
#include <cstdint>

struct HostBackend {
  // Shows the 320 x 240 top-left of page (stride MODEX_PAGE_WIDTH) through the
  // 6-bit dac. Called only when the screen generation has changed.
  void (*present)(const uint8_t* page, const uint8_t* dac);
  // Returns once the next vertical retrace has begun; pumps input on the way.
  void (*wait_retrace)();
  // Delivers pending input. When may_wait is set and nothing is pending, it may
  // sleep in the host's input wait for at most one refresh.
  void (*pump)(bool may_wait);
  // False when the backend cannot show a graphics screen (no display).
  bool (*open_screen)();
  void (*close_screen)();
  // Optional: true when a refresh is due now (a refresh period has passed
  // since the last present), so that drawing on the page on screen shows even
  // while the program neither flips nor polls. Null: only at retraces and polls.
  bool (*refresh_due)();
};

void host_install(const HostBackend* backend);
const HostBackend* host_backend();

// The break request: the window closed, SIGINT, SIGTERM or SIGHUP. It is raised once
// and stays raised; the loops above the platform end every dialog as a quit.
bool host_break_requested();
void host_request_break();
void host_clear_break();   // tests only
// Makes SIGINT, SIGTERM and SIGHUP raise the break request, and ignores
// SIGXFSZ, so that a write past the file size limit fails as a write instead
// of ending the program between two writes of a record. The executables call it.
void host_catch_signals();

// The title a backend's window carries; the program names its open file in
// it. Empty until set: the backend then uses its own.
void host_set_title(const char* title);
const char* host_title();

// Called by the emulated hardware; the glue that drives the backend.
void host_screen_changed();          // a visible change: present when a refresh is due
void host_retrace();                 // wait for the next retrace (present first if due)
void host_poll_input();              // from the keyboard poll; may sleep when idle
