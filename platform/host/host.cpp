// The glue between the emulated hardware and the host backend: which backend
// is installed (the blind one when none is), the break request, and when the
// screen is presented, when a retrace is waited for and when the input wait
// may sleep.
#include "platform/host/host.h"

#include <unistd.h>

#include <csignal>
#include <string>

namespace {

bool blind_open_screen() { return true; }
// Pieces of the platform are used (and tested) with no backend installed: the
// screen then opens, shows nothing, and no input ever arrives.
const HostBackend blind = {.open_screen = blind_open_screen};

const HostBackend* installed = nullptr;
// 0, BREAK_ASKED, or the number of the signal that raised the break.
constexpr std::sig_atomic_t BREAK_ASKED = -1;
volatile std::sig_atomic_t break_flag = 0;
uint64_t presented_generation = ~uint64_t{0};
bool retraced_since_poll = true;

void present_if_changed(const HostBackend* backend, const HostScreen& screen) {
  if (!screen.page || !backend->present) return;
  if (screen.generation == presented_generation) return;
  presented_generation = screen.generation;
  backend->present(screen.page, screen.dac);
}

extern "C" void on_quit_signal(int signal) {
  if (break_flag == 0) break_flag = signal;
}

}  // namespace

void host_install(const HostBackend* backend) {
  installed = backend;
  presented_generation = ~uint64_t{0};
  retraced_since_poll = true;
}

const HostBackend* host_backend() { return installed ? installed : &blind; }

namespace {
std::string window_title;
}

void host_set_title(const char* title) {
  window_title = title ? title : "";
  const HostBackend* backend = host_backend();
  if (backend->title_changed) backend->title_changed();
}
const char* host_title() { return window_title.c_str(); }

bool host_show_message(const char* title, const char* text) {
  const HostBackend* backend = host_backend();
  return backend->show_message && backend->show_message(title, text);
}

void host_text_entry(bool active, bool numeric) {
  const HostBackend* backend = host_backend();
  if (backend->text_entry) backend->text_entry(active, numeric);
}

const char* host_screen_failure() {
  const HostBackend* backend = host_backend();
  const char* why = backend->screen_failure ? backend->screen_failure() : nullptr;
  return why ? why : "";
}

bool host_has_terminal() {
  const HostBackend* backend = host_backend();
  return backend->has_terminal ? backend->has_terminal() : isatty(STDERR_FILENO) == 1;
}

HostChoice host_choose_file(const char* title, std::string* path) {
  const HostBackend* backend = host_backend();
  return backend->choose_file ? backend->choose_file(title, path) : HOST_NO_CHOOSER;
}

bool host_break_requested() { return break_flag != 0; }
int host_break_signal() { return break_flag > 0 ? int(break_flag) : 0; }
void host_request_break() {
  if (break_flag == 0) break_flag = BREAK_ASKED;
}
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

void host_screen_changed(const HostScreen& screen) {
  // Drawing calls this for every change to the page on screen; only a backend
  // that keeps a real refresh clock can show such changes between polls.
  const HostBackend* backend = host_backend();
  if (backend->refresh_due && backend->refresh_due()) present_if_changed(backend, screen);
}

void host_retrace(const HostScreen& screen) {
  const HostBackend* backend = host_backend();
  present_if_changed(backend, screen);
  if (backend->wait_retrace) backend->wait_retrace();
  retraced_since_poll = true;
}

void host_poll_input(const HostScreen& screen, bool keys_waiting) {
  const HostBackend* backend = host_backend();
  bool flipped = retraced_since_poll;
  retraced_since_poll = false;
  // A loop that polls without flipping has nothing to show at the next retrace
  // but what it drew: it may sleep for up to one refresh in the input wait.
  bool may_wait = !flipped && !keys_waiting && !host_break_requested();
  if (may_wait || (backend->refresh_due && backend->refresh_due()))
    present_if_changed(backend, screen);
  if (backend->pump) backend->pump(may_wait);
}

uint32_t host_wait_input(const HostScreen& screen, uint32_t refreshes, bool flipped) {
  const HostBackend* backend = host_backend();
  present_if_changed(backend, screen);
  retraced_since_poll = true;
  if (flipped && refreshes == 0) refreshes = 1;
  if (host_break_requested()) {
    if (flipped && backend->wait_retrace) backend->wait_retrace();
    return flipped ? 1 : 0;
  }
  if (backend->wait_input) return backend->wait_input(refreshes, flipped);
  // One refresh a call, as the loop comes round again: a retrace towards a
  // deadline, else an idle input wait (a backend with neither has no clock).
  if (refreshes > 0 && backend->wait_retrace) {
    backend->wait_retrace();
    return 1;
  }
  if (backend->pump) backend->pump(true);
  return 0;
}
