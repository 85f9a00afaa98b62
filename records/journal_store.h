// The history journal's file, one per save, shared by every program that
// writes records (the editor, plimtool), so that undo and redo can reach back
// past the current run. The journal lives outside the game's folder, in
// $XDG_STATE_HOME/plimedit/ (when that is unset or not absolute,
// $HOME/.local/state/plimedit/), named after the save's resolved path:
// NAME-HHHHHHHHHHHHHHHH.journal, NAME the save's file name (bytes other than
// letters, digits, '.', '_' and '-' as '_', at most 64 of them) and H a
// 64-bit FNV-1a of the resolved path. A save that is moved or renamed thus
// starts a fresh journal; the old one stays where it was, unused. Its text is
// the line format of journal_line.h.
//
// An append reaches the disk (written in one go, flushed, the folder flushed
// when the file is new) before it returns, so that a caller writes the record
// only once its history is safe. When the file ends in a torn line, the append
// first ends that line with ` torn`, so that it stays untrusted for good.
// Appends take the file's lock, so that two programs appending at once each
// get their own SEQ. The newest JOURNAL_KEEP entries are kept: once
// JOURNAL_COMPACT_AT are reached, the newest JOURNAL_KEEP are rewritten
// through a temporary file renamed over the journal. A journal of another
// version, or a file that is no journal, is refused and never written.
//
// Every function returns a JOURNAL_ code; the errno of a failure stays
// readable through journal_errno() for the caller's message.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "records/journal_line.h"

// The errno of this thread's last failure, 0 when it succeeded or failed for a
// reason of its own (JOURNAL_BAD_VERSION, JOURNAL_NOT_JOURNAL, JOURNAL_BAD_ENTRY).
int journal_errno();

constexpr size_t JOURNAL_KEEP = 1000;
constexpr size_t JOURNAL_COMPACT_AT = 1100;
constexpr size_t JOURNAL_NAME_BYTES = 64;     // of the save's name, in the journal's name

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
