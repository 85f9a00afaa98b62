// Undo and redo on the main screen: Ctrl+Z takes back the newest write the
// save's history holds (of this run or an earlier one, by the editor or by
// plimtool), Ctrl+Y or Ctrl+Shift+Z puts it back. Each step is a record write
// of its own, through the same write as a dialog's OK, entered in the history
// in turn; the status line says what was done in our own words, drawn as
// every status text is.
#include <string>

#include "editor/editor.h"
#include "editor/session.h"
#include "editor/title.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"
#include "platform/pc/modex.h"

namespace {

// The status texts of the steps, by the step's outcome.
struct StepTexts {
  const char* done;        // followed by the record's name
  const char* nothing;
  const char* refused;
  const char* off;
};
constexpr StepTexts undo_texts = {
    .done = "Undone: ",
    .nothing = "Nothing to undo",
    .refused = "Can't undo - the save changed since...",
    .off = "No history kept - nothing undone...",
};
constexpr StepTexts redo_texts = {
    .done = "Redone: ",
    .nothing = "Nothing to redo",
    .refused = "Can't redo - the save changed since...",
    .off = "No history kept - nothing redone...",
};

// show_status draws the text it is given; this one outlives the call.
std::string status_text;

EventCode take_step(JournalAction action) {
  // Key handlers run with whatever page the last pass left active; the status
  // bar is drawn where every other handler draws it, on the composed page
  // that the pass after this key puts on screen.
  modex_set_active_page(DRAW_PAGE);
  const StepTexts& texts = action == JOURNAL_UNDO ? undo_texts : redo_texts;
  SaveFile& save = session_save();
  JournalEntry edit;
  int16_t code = step_history(save, action, &edit);
  switch (code) {
    case RECORD_SAVED:
      status_text = texts.done + record_short_name(edit);
      title_tell_saved();
      break;
    case RECORD_NOTHING_TO_STEP: status_text = texts.nothing; break;
    case RECORD_CHANGED_SINCE: status_text = texts.refused; break;
    case RECORD_HISTORY_OFF: status_text = texts.off; break;
    default:
      report_record_write(code, edit.kind == JOURNAL_KNIGHT, edit.index);
      return 0;
  }
  // The records in memory are the file's again, whatever the step did.
  if (code == RECORD_SAVED || code == RECORD_CHANGED_SINCE) {
    if (edit.kind == JOURNAL_TERRITORY && edit.index >= 0 && edit.index < TERRITORY_COUNT)
      read_territory(save, edit.index);
    else if (edit.kind == JOURNAL_KNIGHT && edit.index >= FIRST_KNIGHT && edit.index <= LAST_KNIGHT)
      read_knight(save, edit.index);
  }
  show_status(status_text.c_str());
  return 0;
}

}  // namespace

EventCode undo_last_write() { return take_step(JOURNAL_UNDO); }
EventCode redo_last_write() { return take_step(JOURNAL_REDO); }

bool history_key(uint16_t key, EventCode* result) {
  if (key == KEY_CTRL_Z) {
    *result = (bios_shift_flags() & SHIFT_EITHER) ? redo_last_write() : undo_last_write();
    return true;
  }
  if (key == KEY_CTRL_Y) {
    *result = redo_last_write();
    return true;
  }
  return false;
}
