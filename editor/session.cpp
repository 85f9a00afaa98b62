// The session's shared pieces: error messages, the open save and its
// closing, the report of a record write, and the two shared dialog handlers.
#include "editor/session.h"

#include <string>
#include <vector>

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

TerritoryRecord territory_record;
KnightRecord knight_record;
RecordRead territory_read;
RecordRead knight_read;

void read_territory(int16_t t) { read_territory(session_save(), t, territory_record, territory_read); }
int16_t write_territory(int16_t t) { return write_territory(session_save(), t, territory_record, territory_read); }
void read_knight(int16_t n) { read_knight(session_save(), n, knight_record, knight_read); }
int16_t write_knight(int16_t n) { return write_knight(session_save(), n, knight_record, knight_read); }

namespace {

// The status line's text at start; "" when there is nothing to tell.
std::string start_status;

}  // namespace

void resolve_interrupted_at_start(const char* path) {
  std::vector<InterruptedWrite> told;
  int16_t code = resolve_interrupted_writes(path, &told);
  for (const InterruptedWrite& write : told)
    print_error(("plimedit: " + std::string(path) + ": " + interrupted_write_text(write)).c_str());
  if (code != RECORD_SAVED)
    print_error(("plimedit: " + std::string(path) +
                 ": a write that a stopped run left unfinished could not be put right yet").c_str());
  start_status.clear();
  if (told.empty()) return;
  const InterruptedWrite& first = told.front();
  if (first.restore) {
    start_status = "Interrupted restore finished";
    return;
  }
  std::string names = first.records.empty() ? first.label
                                            : record_name(first.records[0].kind, first.records[0].index);
  if (first.records.size() > 1) names += " and " + std::to_string(first.records.size() - 1) + " more";
  start_status = std::string(first.put_back ? "Interrupted write put back: " : "Interrupted write left as found: ") +
                 names;
}

void show_start_status() {
  if (!start_status.empty()) show_status(start_status.c_str());
}

void report_record_write(int16_t code, RecordKind kind, int16_t index) {
  if (code == RECORD_SAVED) {
    title_tell_saved();
    return;
  }
  show_status(record_write_message(code));
  // The status line keeps the system's words; where the damage is, and what
  // to do about it, goes where a terminal or a log keeps it.
  if (code == RECORD_MAY_BE_DAMAGED) {
    const std::string& save = session_save().path();
    print_error(("plimedit: " + save + ": " + record_damage_reason(kind, index, save)).c_str());
  }
  if (code == RECORD_HISTORY_FAILED)
    print_error(("plimedit: can't keep the history: " + session_save().history_failure()).c_str());
}

EventCode dialog_close() { return EV_CLOSE; }

EventCode dialog_on_key_esc(uint16_t key) { return key == KEY_ESC ? EV_CLOSE : 0; }
