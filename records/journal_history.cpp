// The undo and redo stacks replayed from the journal's entries, and the
// entry each step writes (see journal_history.h).
#include "records/journal_history.h"

#include <utility>

JournalState journal_replay(const std::vector<JournalEntry>& entries) {
  JournalState state;
  // Moves the edit with SEQ seq from one stack to the top of the other; not
  // there, nothing (and false).
  auto move = [&](std::vector<size_t>& from, std::vector<size_t>& to, uint64_t seq) {
    for (size_t i = from.size(); i-- > 0;) {
      if (entries[from[i]].seq == seq) {
        to.push_back(from[i]);
        from.erase(from.begin() + ptrdiff_t(i));
        return true;
      }
    }
    return false;
  };
  for (size_t i = 0; i < entries.size(); i++) {
    // A write that never happened moves nothing.
    if (entries[i].mark == JOURNAL_CANCELLED) continue;
    switch (entries[i].action) {
      case JOURNAL_EDIT:
        state.done.push_back(i);
        state.redo.clear();
        break;
      case JOURNAL_UNDO: move(state.done, state.redo, entries[i].target); break;
      case JOURNAL_REDO: move(state.redo, state.done, entries[i].target); break;
      case JOURNAL_SKIP:
        if (!move(state.done, state.skipped, entries[i].target)) move(state.redo, state.skipped, entries[i].target);
        break;
    }
  }
  return state;
}

const JournalEntry* journal_next_undo(const std::vector<JournalEntry>& entries, const JournalState& state) {
  return state.done.empty() || state.done.back() >= entries.size() ? nullptr : &entries[state.done.back()];
}

const JournalEntry* journal_next_redo(const std::vector<JournalEntry>& entries, const JournalState& state) {
  return state.redo.empty() || state.redo.back() >= entries.size() ? nullptr : &entries[state.redo.back()];
}

JournalEntry journal_step_of(const JournalEntry& edit, JournalAction action, const char* program) {
  JournalEntry step = edit;
  step.seq = 0;
  step.time = 0;
  step.program = program ? program : "";
  step.action = action;
  step.target = edit.seq;
  if (action == JOURNAL_UNDO)
    for (JournalRange& range : step.ranges) std::swap(range.before, range.after);
  if (action == JOURNAL_SKIP) step.ranges.clear();
  return step;
}
