// The session's shared pieces: error messages, the open save and its
// closing, the report of a record write, and the two shared dialog handlers.
#include "editor/session.h"

#include <string>

#include "editor/title.h"

#include "platform/pc/bios.h"
#include "platform/pc/console.h"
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

namespace {

// A backup that cannot be made is named with its reason on standard error,
// beside the status line that says only that nothing was written.
void tell_backup_failure(const char* backup_path, const char* reason) {
  print_error((std::string("plimedit: can't back up the save to ") + backup_path + ": " + reason).c_str());
}

}  // namespace

SaveFile& session_save() {
  static SaveFile save;
  static const bool told = (SaveFile::set_backup_notice(tell_backup_failure), true);
  (void)told;
  return save;
}

const char* game_dir = ".";

// The quit callback runs once per dialog that a quit ends; the save closes
// only the first time.
int close_save_file() { return session_save().close(); }

void report_record_write(int16_t code, bool knight, int16_t index) {
  if (code == RECORD_SAVED) {
    title_tell_saved();
    return;
  }
  show_status(record_write_message(code));
  // The status line keeps the system's words; where the damage is, and what
  // to do about it, goes where a terminal or a log keeps it.
  if (code == RECORD_MAY_BE_DAMAGED) {
    const std::string& save = session_save().path();
    print_error(("plimedit: " + save + ": " + record_damage_reason(knight, index, save)).c_str());
  }
  if (code == RECORD_HISTORY_FAILED)
    print_error(("plimedit: can't keep the history: " + session_save().history_failure()).c_str());
}

EventCode dialog_close() { return EV_CLOSE; }

EventCode dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }
