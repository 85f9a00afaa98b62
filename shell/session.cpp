// The session's shared pieces: error messages, the save file's handle and its
// closing, and the two shared dialog handlers.
#include "shell/session.h"

#include "platform/bios.h"
#include "platform/dosfile.h"

constexpr const char* error_messages[ERR_COUNT] = {
    "Everything's OK!",
    "Out of memory - remove unneeded TSRs",
    "File not found or error in file",
    "Mouse not found - please run your mouse driver",
    "It seems like your screen doesn't support 256 colors - get a VGA!",
    "Event returned error",
    "Invalid parameter passed to function",
};
static_assert(error_messages[ERR_COUNT - 1] != nullptr, "a line for every code");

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

EventCode dialog_close() { return EV_CLOSE; }

EventCode dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }
