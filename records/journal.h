// The history of a save's record writes, kept across runs and shared by every
// program that writes records (the editor, plimtool), so that undo and redo
// can reach back past the current run. The journal lives outside the game's
// folder, one file per save, in $XDG_STATE_HOME/plimedit/ (when that is unset
// or not absolute, $HOME/.local/state/plimedit/), named after the save's
// resolved path: NAME-HHHHHHHHHHHHHHHH.journal, NAME the save's file name
// (bytes other than letters, digits, '.', '_' and '-' as '_', at most 64 of
// them) and H a 64-bit FNV-1a of the resolved path. A save that is moved or
// renamed thus starts a fresh journal; the old one stays where it was, unused.
//
// The file is text, one entry a line, so that a torn write is plain to see:
//   plimedit-journal 1
//   SEQ TIME PROGRAM ACTION KIND INDEX LABEL RANGE... CRC
// SEQ grows by one an entry; TIME is unix seconds; ACTION is `edit`, or
// `undo N` / `redo N` with N the SEQ of the edit undone or redone; KIND is
// `territory` or `knight`; LABEL is percent-encoded (`territory%20York`); each
// RANGE is OFFSET:BEFOREHEX:AFTERHEX, before and after of one length; CRC is
// the CRC-32 of the line's bytes before the space that precedes it, as eight
// hex digits. A line is trusted only when it is whole: a last line without its
// newline, a bad CRC, a line that does not parse or whose SEQ does not grow is
// skipped, on its own; the lines after it still count. A journal of another
// version, or a file that is no journal, is refused and never written.
//
// An append reaches the disk (written in one go, flushed, the folder flushed
// when the file is new) before it returns, so that a caller writes the record
// only once its history is safe. When the file ends in a torn line, the append
// first ends that line with ` torn`, so that it stays untrusted for good.
// Appends take the file's lock, so that two programs appending at once each
// get their own SEQ. The newest JOURNAL_KEEP entries are kept: once
// JOURNAL_COMPACT_AT are reached, the newest JOURNAL_KEEP are rewritten
// through a temporary file renamed over the journal.
//
// Every function returns a JOURNAL_ code; the errno of a failure stays
// readable through journal_errno() for the caller's message.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_kind.h"

constexpr int16_t JOURNAL_OK = 0;
constexpr int16_t JOURNAL_NO_HOME = 1;        // no absolute XDG_STATE_HOME or HOME, no home in passwd
constexpr int16_t JOURNAL_CANT_RESOLVE = 2;   // the save's resolved path cannot be found
constexpr int16_t JOURNAL_CANT_CREATE = 3;    // the state folder or the journal cannot be made
constexpr int16_t JOURNAL_CANT_WRITE = 4;     // the journal cannot be opened for writing, written or flushed
constexpr int16_t JOURNAL_CANT_READ = 5;
constexpr int16_t JOURNAL_BAD_VERSION = 6;    // a journal of a version we do not know: left alone
constexpr int16_t JOURNAL_NOT_JOURNAL = 7;    // a file that is no journal stands at the path: left alone
constexpr int16_t JOURNAL_BAD_ENTRY = 8;      // the entry given cannot be written as a line
constexpr int16_t JOURNAL_CANT_REMOVE = 9;
// A short reason for each code, for the caller's message ("" for JOURNAL_OK).
const char* journal_message(int16_t code);
// The errno of this thread's last failure, 0 when it succeeded or failed for a
// reason of its own (JOURNAL_BAD_VERSION, JOURNAL_NOT_JOURNAL, JOURNAL_BAD_ENTRY).
int journal_errno();

constexpr int JOURNAL_VERSION = 1;
constexpr size_t JOURNAL_KEEP = 1000;
constexpr size_t JOURNAL_COMPACT_AT = 1100;
constexpr size_t JOURNAL_NAME_BYTES = 64;     // of the save's name, in the journal's name

enum JournalAction : uint8_t { JOURNAL_EDIT, JOURNAL_UNDO, JOURNAL_REDO };

// One range of the save that a write changed; before and after are of one length.
struct JournalRange {
  uint32_t offset = 0;
  std::vector<uint8_t> before, after;
};

struct JournalEntry {
  uint64_t seq = 0;             // set by journal_append
  int64_t time = 0;             // unix seconds; journal_append sets the present time for 0
  std::string program = "plimedit";   // letters, digits, '_' and '-'
  JournalAction action = JOURNAL_EDIT;
  uint64_t target = 0;          // undo and redo: the SEQ of the edit
  RecordKind kind = RecordKind::TERRITORY;
  int16_t index = 0;            // territory index or knight number, not negative
  std::string label;            // any bytes; percent-encoded in the file
  std::vector<JournalRange> ranges;   // at least one
};

// The journal's path for the save at save_path, which must exist: the path is
// resolved (symbolic links, "..") before it is hashed. Makes no folder.
int16_t journal_path(const char* save_path, std::string* out);
// The folder journals are kept in, from the environment (no folder made).
int16_t journal_folder(std::string* out);

// Every trusted entry, oldest first; a journal that does not exist is empty.
int16_t journal_read(const std::string& journal, std::vector<JournalEntry>* out);
// Appends the entry (its seq, and its time when 0, set here), making the
// folders (0700) and the file (0600) when missing; durable on JOURNAL_OK. A
// failure leaves the file as it was (a file made for it is taken away).
int16_t journal_append(const std::string& journal, JournalEntry* entry);
// Removes the journal; JOURNAL_OK when there was none.
int16_t journal_clear(const std::string& journal);

// The undo and redo stacks, by replaying the entries in order: an edit goes
// onto done and empties redo; `undo N` moves N from done to redo, `redo N`
// moves it back. An undo or redo whose edit is not where it must be (trimmed
// away with the oldest entries, or a line skipped as torn) changes nothing.
// Each stack holds indices into the entries, its next step last.
struct JournalState {
  std::vector<size_t> done, redo;
};
JournalState journal_replay(const std::vector<JournalEntry>& entries);
// The edit that undo or redo would take next, or null.
const JournalEntry* journal_next_undo(const std::vector<JournalEntry>& entries, const JournalState& state);
const JournalEntry* journal_next_redo(const std::vector<JournalEntry>& entries, const JournalState& state);
// The entry that records undoing (JOURNAL_UNDO) or redoing (JOURNAL_REDO) the
// edit, by program: same record and label, the target the edit's SEQ, and the
// ranges as that step writes them (an undo's before is the edit's after).
JournalEntry journal_step_of(const JournalEntry& edit, JournalAction action, const char* program);

// One entry as its line (with its CRC and newline), and back; for the journal's
// own use and for the checks of malformed lines. Format fails on an entry that
// cannot be written (JOURNAL_BAD_ENTRY); parse takes a line without its newline.
int16_t journal_format_line(const JournalEntry& entry, std::string* out);
bool journal_parse_line(std::string_view line, JournalEntry* out);
