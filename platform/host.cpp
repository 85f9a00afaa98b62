// The glue between the emulated hardware and the host backend: which backend
// is installed, the break request, and when the screen is presented, when a
// retrace is waited for and when the input wait may sleep.
#include "platform/host.h"

#include <csignal>
#include <string>

#include "platform/bios.h"
#include "platform/headless.h"
#include "platform/vga.h"

namespace {

const HostBackend* installed = nullptr;
volatile std::sig_atomic_t break_flag = 0;
uint64_t presented_generation = ~uint64_t{0};
uint64_t retraces_at_last_poll = ~uint64_t{0};

void present_if_changed(const HostBackend* backend) {
  if (!vga::in_graphics_mode() || !backend->present) return;
  uint64_t generation = vga::screen_generation();
  if (generation == presented_generation) return;
  presented_generation = generation;
  backend->present(vga::page(vga::display_page()), vga::dac());
}

extern "C" void on_quit_signal(int) { break_flag = 1; }

}  // namespace

void host_install(const HostBackend* backend) {
  installed = backend;
  presented_generation = ~uint64_t{0};
  retraces_at_last_poll = ~uint64_t{0};
}

// Pieces of the platform are used (and tested) without any backend installed;
// they then run on the headless one as it stands.
const HostBackend* host_backend() {
  if (!installed) installed = headless::backend();
  return installed;
}

namespace {
std::string window_title;
}

void host_set_title(const char* title) { window_title = title ? title : ""; }
const char* host_title() { return window_title.c_str(); }

bool host_break_requested() { return break_flag != 0; }
void host_request_break() { break_flag = 1; }
void host_clear_break() { break_flag = 0; }

void host_catch_signals() {
  struct sigaction action = {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  signal(SIGXFSZ, SIG_IGN);
}

void host_screen_changed() {
  // Drawing calls this for every change to the page on screen; only a backend
  // that keeps a real refresh clock can show such changes between polls.
  if (installed && installed->refresh_due && installed->refresh_due())
    present_if_changed(installed);
}

void host_retrace() {
  const HostBackend* backend = host_backend();
  present_if_changed(backend);
  if (backend->wait_retrace) backend->wait_retrace();
  vga::count_retrace();
}

void host_poll_input() {
  const HostBackend* backend = host_backend();
  uint64_t retraces = vga::retrace_count();
  bool flipped = retraces != retraces_at_last_poll;
  retraces_at_last_poll = retraces;
  // A loop that polls without flipping has nothing to show at the next retrace
  // but what it drew: it may sleep for up to one refresh in the input wait.
  bool may_wait = !flipped && bios_kbd_pending() == 0 && !host_break_requested();
  if (may_wait || (backend->refresh_due && backend->refresh_due())) present_if_changed(backend);
  if (backend->pump) backend->pump(may_wait);
}
