// The host side of the emulated PC: one small interface that a backend fills,
// and the calls with which the emulated hardware reaches it. The hardware
// reaches the host through this header alone, handing over what the screen
// shows; the glue never calls back into the hardware.
//
// Backends are libraries of their own in platform/backends/, chosen by the
// build: SDL2 (a real window), headless (tests and scripted runs) and web (a
// page's canvas). With none installed the glue uses a blind one: the screen
// opens, nothing shows, no input arrives. The emulated PC (platform/pc/)
// drives the backend at four points:
//   * present: whenever what the screen would show has changed, at most once
//     per refresh, as a CRT would pick it up;
//   * wait_retrace: from modex_set_display_page and from waiting DAC loads;
//   * pump: from the keyboard poll, delivering pending input to the mouse
//     driver and the type-ahead buffer;
//   * wait_input: from a loop with nothing to do before its next deadline,
//     sleeping until input comes or the deadline in one wait.
// The other slots are asked for when the graphics screen opens and closes,
// for a message to a user without a terminal, and when a text entry begins
// and ends.
#pragma once
#include <cstdint>
#include <string>

// What a desktop's file chooser gave.
enum HostChoice : uint8_t {
  HOST_CHOSEN,            // a path
  HOST_CHOICE_CANCELLED,  // the chooser ran and gave none (closed, cancelled, a quit signal)
  HOST_NO_CHOOSER,        // no display, or no chooser could be started or each one failed
};

// A slot left null is a step the backend does not take.
struct HostBackend {
  // Shows the 320 x 240 top-left of page (stride MODEX_PAGE_WIDTH) through the
  // 6-bit dac. Called only when the screen generation has changed.
  void (*present)(const uint8_t* page, const uint8_t* dac) = nullptr;
  // Returns once the next vertical retrace has begun; pumps input on the way.
  void (*wait_retrace)() = nullptr;
  // Delivers pending input. When may_wait is set and nothing is pending, it may
  // sleep in the host's input wait for one refresh; once a loop has waited
  // several times in a row with nothing arriving and nothing shown, it may
  // sleep for a few refreshes at a time. Input always ends the wait at once.
  void (*pump)(bool may_wait) = nullptr;
  // Sleeps until input is delivered, the break is raised, or refreshes
  // refreshes have passed (0: no deadline, input or the break alone), in as
  // few wakeups as the host allows, and returns the refreshes that passed.
  // After a flip (flipped) the first of them is the flip's retrace: the wait
  // ends no sooner, as wait_retrace would, and input that came before it
  // ends the wait there. Null: the glue waits a refresh at a time through
  // wait_retrace and pump.
  uint32_t (*wait_input)(uint32_t refreshes, bool flipped) = nullptr;
  // False when the backend cannot show a graphics screen (no display).
  bool (*open_screen)() = nullptr;
  void (*close_screen)() = nullptr;
  // Optional: true when a refresh is due now (a refresh period has passed
  // since the last present), so that drawing on the page on screen shows even
  // while the program neither flips nor polls. Null: only at retraces and polls.
  bool (*refresh_due)() = nullptr;
  // Optional: shows a message to a user who may have no terminal (a program
  // started from a desktop menu) and waits until it is dismissed. False when
  // it could not be shown.
  bool (*show_message)(const char* title, const char* text) = nullptr;
  // Optional: a text entry has begun (numeric: digits and '-' only) or ended,
  // so that a host with an on-screen keyboard can bring it up and take it away.
  void (*text_entry)(bool active, bool numeric) = nullptr;
  // Optional: why open_screen last failed, in words for the player ("no
  // display: DISPLAY and WAYLAND_DISPLAY are unset"); null or "" when unknown.
  const char* (*screen_failure)() = nullptr;
  // Optional: whether someone reads standard error. Null: it is a terminal.
  bool (*has_terminal)() = nullptr;
  // Optional: asks the desktop's file chooser for a file to open, titled
  // title; the chosen path in *path.
  HostChoice (*choose_file)(const char* title, std::string* path) = nullptr;
  // Optional: host_title() changed while the screen is open.
  void (*title_changed)() = nullptr;
};

void host_install(const HostBackend* backend);
const HostBackend* host_backend();

// The break request: the window closed, SIGINT, SIGTERM or SIGHUP. It is raised once
// and stays raised; the loops above the platform end every dialog as a quit.
bool host_break_requested();
// The signal that raised it (the first, when several came), or 0 when the
// program itself asked, as for a closed window.
int host_break_signal();
void host_request_break();
void host_clear_break();   // tests only
// Makes SIGINT, SIGTERM and SIGHUP raise the break request, and ignores
// SIGXFSZ, so that a write past the file size limit fails as a write instead
// of ending the program between two writes of a record. The executables call it.
void host_catch_signals();

// The title a backend's window carries; the program names its open file
// (and its last write) in it. Empty until set: the backend then uses its own.
void host_set_title(const char* title);
const char* host_title();

// The backend's message box; false when it has none or could not show it
// (no display), so that the caller says it another way.
bool host_show_message(const char* title, const char* text);
// The backend's words for the last failed open_screen; "" when it has none.
const char* host_screen_failure();
// True when someone may read standard error: the backend's answer, else
// whether it is a terminal.
bool host_has_terminal();
// The backend's file chooser; HOST_NO_CHOOSER when it has none.
HostChoice host_choose_file(const char* title, std::string* path);

// An edit box takes typed text from here until host_text_entry(false, ...).
void host_text_entry(bool active, bool numeric);

// Called by the emulated hardware; the glue that drives the backend.
// What the screen shows at the moment of a call.
struct HostScreen {
  const uint8_t* page = nullptr;     // the display page; null outside the graphics mode
  const uint8_t* dac = nullptr;      // 768 bytes, 6-bit values
  uint64_t generation = 0;           // changes with every visible change
};
void host_screen_changed(const HostScreen& screen);  // a visible change: present when a refresh is due
void host_retrace(const HostScreen& screen);         // wait for the next retrace (present first if due)
// From the keyboard poll; may sleep when idle, that is when no key waits in
// the buffer and no retrace was waited for since the last poll.
void host_poll_input(const HostScreen& screen, bool keys_waiting);
// From a loop that has nothing to do until input or refreshes refreshes from
// now (0: until input): presents what is due, then sleeps in one wait (after
// a flip, flipped: the flip's retrace the first of them). Counts as a retrace
// for the next poll, which then does not wait again. Returns the refreshes
// that passed.
uint32_t host_wait_input(const HostScreen& screen, uint32_t refreshes, bool flipped);
