// The console and keyboard calls: standard output and standard error written
// whole (a quit signal that cuts into a write to a slow reader does not cut
// the line: host_write_all goes on), and the emulated BIOS's video mode and
// keyboard.
#include "platform/pc/console.h"

#include <string_view>

#include "platform/host/host_file.h"
#include "platform/pc/bios.h"

void print_text(const char* text) { host_write_all(HOST_STDOUT, text); }

void print_line(const char* text) {
  print_text(text);
  host_write_all(HOST_STDOUT, "\r\n");
}

void print_error(const char* text) {
  host_write_all(HOST_STDERR, text);
  host_write_all(HOST_STDERR, "\n");
}

std::string printable_text(std::string text) {
  for (char& c : text)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) c = '?';
  return text;
}

void set_video_mode(uint8_t mode) { bios_set_video_mode(mode); }

uint16_t poll_key() { return bios_read_key(); }
uint16_t wait_input(uint16_t retraces) { return bios_wait_input(retraces); }
uint16_t flip_and_wait_input(int16_t page, uint16_t retraces) { return bios_flip_and_wait_input(page, retraces); }
