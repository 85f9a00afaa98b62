// The console and keyboard calls: standard output and standard error written
// whole, and the emulated BIOS's video mode and keyboard.
#include "platform/pc/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/pc/bios.h"

static void write_all(const char* bytes, size_t count, int fd = STDOUT_FILENO) {
  while (count > 0) {
    ssize_t n = write(fd, bytes, count);
    // A quit signal may cut into a write that waits for a slow reader; the
    // line is still owed in full.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
}

void print_text(const char* text) { write_all(text, std::strlen(text)); }

void print_line(const char* text) {
  print_text(text);
  write_all("\r\n", 2);
}

void print_error(const char* text) {
  write_all(text, std::strlen(text), STDERR_FILENO);
  write_all("\n", 1, STDERR_FILENO);
}

std::string printable_text(std::string text) {
  for (char& c : text)
    if (uint8_t(c) < 32 || uint8_t(c) == 127) c = '?';
  return text;
}

void set_video_mode(uint8_t mode) { bios_set_video_mode(mode); }

uint16_t poll_key() { return bios_read_key(); }
