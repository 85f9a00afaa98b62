// The shell's shared pieces: error messages, the save file's handle and its
// closing, the two shared dialog handlers, and the console and keyboard calls.
#include "shell/shell.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fenwy/fenwy.h"
#include "platform/bios.h"
#include "platform/dosfile.h"

const char* const error_messages[7] = {
    "Everything's OK!",
    "Out of memory - remove unneeded TSRs",
    "File not found or error in file",
    "Mouse not found - please run your mouse driver",
    "It seems like your screen doesn't support 256 colors - get a VGA!",
    "Event returned error",
    "Invalid parameter passed to function",
};
static_assert(sizeof error_messages / sizeof error_messages[0] == ERR_COUNT, "a line for every code");

int16_t save_handle = -1;
const char* game_dir = ".";

int close_save_file() {
  // The quit callback runs once per dialog that a quit ends. Forgetting the
  // handle after the first close keeps a later call from closing whatever
  // file has since been given the same number.
  if (save_handle < 0) return -1;
  int16_t result = dos_close(save_handle);
  save_handle = -1;
  return result;
}

int16_t dialog_close() { return EV_CLOSE; }

int16_t dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }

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

void set_video_mode(uint8_t mode) { bios_set_video_mode(mode); }

uint16_t poll_key() { return bios_read_key(); }
