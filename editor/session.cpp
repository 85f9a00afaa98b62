// The session's shared pieces: error messages, the open save and its
// closing, the report of a record write, and the two shared dialog handlers.
#include "editor/session.h"

#include <cstdio>
#include <string>

#include "platform/bios.h"
#include "records/records.h"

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

void report_record_write(int16_t code, bool knight, int16_t index) {
  if (code == RECORD_SAVED) return;
  show_status(record_write_message(code));
  // The status line keeps the system's words; where the damage is, and what
  // to do about it, goes where a terminal or a log keeps it.
  if (code == RECORD_MAY_BE_DAMAGED) {
    std::string reason = record_damage_reason(knight, index, session_save().path());
    std::fprintf(stderr, "plimedit: %s: %s\n", session_save().path().c_str(), reason.c_str());
  }
}

EventCode dialog_close() { return EV_CLOSE; }

EventCode dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }
