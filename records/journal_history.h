// The undo and redo model over the history journal's entries: which edits are
// done, which undone, which set aside, and the entry that the next undo or
// redo writes. No I/O: the entries come from the store (journal_store.h).
#pragma once
#include <cstddef>
#include <vector>

#include "records/journal_line.h"

// The undo and redo stacks, by replaying the entries in order: an edit goes
// onto done and empties redo; `undo N` moves N from done to redo, `redo N`
// moves it back; `skip N` takes N off whichever stack holds it and sets it
// aside for good, so that the step under it comes next; an entry marked
// cancelled never happened and moves nothing. An undo, redo or skip whose
// edit is not where it must be (trimmed away with the oldest entries, or a
// line skipped as torn) changes nothing. Each stack holds indices into the
// entries, its next step last; skipped, the edits set aside, oldest first.
struct JournalState {
  std::vector<size_t> done, redo, skipped;
};
JournalState journal_replay(const std::vector<JournalEntry>& entries);
// The edit that undo or redo would take next, or null.
const JournalEntry* journal_next_undo(const std::vector<JournalEntry>& entries, const JournalState& state);
const JournalEntry* journal_next_redo(const std::vector<JournalEntry>& entries, const JournalState& state);
// The entry that records undoing (JOURNAL_UNDO) or redoing (JOURNAL_REDO) the
// edit, by program: same record and label, the target the edit's SEQ, and the
// ranges as that step writes them (an undo's before is the edit's after). For
// JOURNAL_SKIP, the entry that sets the edit aside, with no ranges.
JournalEntry journal_step_of(const JournalEntry& edit, JournalAction action, const char* program);
