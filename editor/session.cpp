// The session's shared pieces: error messages, the open save and its
// closing, and the two shared dialog handlers.
#include "editor/session.h"

#include "platform/bios.h"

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

SaveFile& session_save() {
  static SaveFile save;
  return save;
}

const char* game_dir = ".";

// The quit callback runs once per dialog that a quit ends; the save closes
// only the first time.
int close_save_file() { return session_save().close(); }

EventCode dialog_close() { return EV_CLOSE; }

EventCode dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }
