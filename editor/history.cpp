// Undo and redo on the main screen: Ctrl+Z takes back the newest write the
// save's history holds (of this run or an earlier one, by the editor or by
// plimtool), Ctrl+Y or Ctrl+Shift+Z puts it back. Each step is a record write
// of its own, through the same write as a dialog's OK, entered in the history
// in turn; the status line says what was done in our own words, drawn as
// every status text is. A step refused because its record changed outside
// the history names the record; the same key pressed again straight after
// sets that step aside (entered in the history as skipped) and takes the
// next one, so that one such record never blocks the rest.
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
  const char* refused;     // when the ranges are no records' parts
  const char* refused_record;   // "Can't undo " + the record that changed + this
  const char* off;
  const char* skipped;     // "Skipped " + the record set aside + this, then the next step's text
};
constexpr StepTexts undo_texts = {
    .done = "Undone: ",
    .nothing = "Nothing to undo",
    .refused = "Can't undo - the save changed since...",
    .refused_record = " - changed since...",
    .off = "No history kept - nothing undone...",
    .skipped = "; ",
};
constexpr StepTexts redo_texts = {
    .done = "Redone: ",
    .nothing = "Nothing to redo",
    .refused = "Can't redo - the save changed since...",
    .refused_record = " - changed since...",
    .off = "No history kept - nothing redone...",
    .skipped = "; ",
};

// show_status draws the text it is given; this one outlives the call.
std::string status_text;

// The step that the last press was refused, for the same key straight after
// it to set aside; seq 0 when there is none.
struct RefusedStep {
  JournalAction action = JOURNAL_UNDO;
  uint64_t seq = 0;
};
RefusedStep refused;

EventCode take_step(JournalAction action) {
  // Key handlers run with whatever page the last pass left active; the status
  // bar is drawn where every other handler draws it, on the composed page
  // that the pass after this key puts on screen.
  modex_set_active_page(DRAW_PAGE);
  const StepTexts& texts = action == JOURNAL_UNDO ? undo_texts : redo_texts;
  SaveFile& save = session_save();
  JournalEntry edit;
  std::string skipped;
  if (refused.seq != 0 && refused.action == action) {
    // Set aside only while it is still the next step: a write since then
    // (another run's, or a dialog's) makes this press a step like any other.
    if (skip_history_step(save, action, refused.seq, &edit) == RECORD_SAVED)
      skipped = "Skipped " + record_short_name(edit) + texts.skipped;
  }
  refused.seq = 0;
  RecordId changed{};
  int16_t code = step_history(save, action, &edit, &changed);
  switch (code) {
    case RECORD_SAVED:
      status_text = skipped + texts.done + record_short_name(edit);
      title_tell_saved();
      break;
    case RECORD_NOTHING_TO_STEP: status_text = skipped + texts.nothing; break;
    case RECORD_CHANGED_SINCE:
      refused = {action, edit.seq};
      status_text = entry_records(edit).empty()
                        ? texts.refused
                        : std::string(action == JOURNAL_UNDO ? "Can't undo " : "Can't redo ") +
                              record_name(changed.kind, changed.index) + texts.refused_record;
      break;
    case RECORD_HISTORY_OFF: status_text = texts.off; break;
    default:
      report_record_write(code, edit.kind, edit.index);
      return 0;
  }
  // The records in memory are the file's again, whatever the step did.
  if (code == RECORD_SAVED || code == RECORD_CHANGED_SINCE) {
    if (record_exists(edit.kind, edit.index)) {
      if (edit.kind == RecordKind::TERRITORY) read_territory(edit.index);
      else read_knight(edit.index);
    }
  }
  show_status(status_text.c_str());
  return 0;
}

}  // namespace

EventCode undo_last_write() { return take_step(JOURNAL_UNDO); }
EventCode redo_last_write() { return take_step(JOURNAL_REDO); }

bool history_key(uint16_t key, EventCode* result) {
  // Any other key between the refusal and the second press: no skip.
  bool undo_key = key == KEY_CTRL_Z || key == KEY_CTRL_Y;
  if (!undo_key) refused.seq = 0;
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
